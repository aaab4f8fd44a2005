// Every message of the Pen, Picture, Stamp and Sprite statements, each from the smallest
// program that meets it, and the arguments that stay applied before the failing one.
#include "../run_results_print.h"
#include "core/messages.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/run_control.h"
#include "message_cases.h"
#include "runtime/run_world.h"
#include "runtime/task_manager.h"

#include <gtest/gtest.h>

#include <string>

using namespace q9;

namespace {

// Passed to WaitForEnd in HaltText, in milliseconds, so a program has 30 seconds to end; if the
// wait reports false, the test case is marked failed.
constexpr int kEndLimitMs = 30000;

// A picture "P" of one frame, a sprite "S" wearing it, and functions for the handlers.
const std::string kSetUp = "Picture \"P\"\n"
                           "  Forward 4\n"
                           "Sprite \"S\", picture=\"P\"\n"
                           "Sprite \"T\", picture=\"P\"\n"
                           "Function One(a)\n  Return 0\n"
                           "Function Two(a, b)\n  Return 0\n"
                           "Function Four(a, b, c, d)\n  Return 0\n";

using test::MessageCase;

// Each row gives a test name, the program text and the key of the message that must stop it. The
// text runs straight after kSetUp, whose last line is the indented body of Four, so a row has to
// begin unindented to leave that function. Rows lean on the set-up: S and T already wear P, and
// One, Two and Four take 1, 2 and 4 parameters, which is how the mouse row with One and the
// collision row with Four meet a wrong parameter count.
const MessageCase kCases[] = {
    // Pen
    {"penEq", "Pen 3\n", "penEq"},
    {"badEq", "Pen colour=1\n", "badEq"},
    {"list where a value is needed", "Pen speed=[1]\n", "70"},
    {"array where a value is needed", "a{1} = 2\nPen speed=a\n", "74"},
    {"name not first", "Pen sprite=\"S\", name=\"A\"\n", "penNM1"},
    {"name inside a picture", "Picture \"Q\"\n  Pen name=\"A\"\n", "penNMF"},
    {"canvas not first", "Pen radius=1, canvas=2\n", "penCNN1"},
    {"sprite not first", "Pen radius=1, sprite=\"S\"\n", "penSNN1"},
    {"canvas then speed", "Pen canvas=2, speed=10\n", "penCAS"},
    {"sprite then canvas", "Pen sprite=\"S\", canvas=1\n", "penCAS"},
    {"speed on a canvas pen", "Pen speed=100\n", "penSAS"},
    {"sprite element neither", "Pen sprite=[\"S\", [1]]\n", "penSNLI"},
    {"sprite twice", "Pen sprite=[\"S\", \"T\", \"S\"]\n", "penSNU"},
    {"no such sprite", "Pen sprite=\"Nope\"\n", "noSprite"},
    {"negative radius", "Pen radius=-1\n", "penRDI"},
    {"negative sfactor", "Pen sprite=\"S\", sfactor=-1\n", "penSF"},
    {"zero speed", "Pen sprite=\"S\", speed=0\n", "12"},
    {"zero duration", "Pen sprite=\"S\", duration=0\n", "12"},
    {"no such collision function", "Pen sprite=\"S\", collision=\"nope\"\n", "penFND"},
    {"no such mouse function", "Pen sprite=\"S\", mouse=[\"nope\", 4]\n", "penFND2"},
    {"collision with four parameters", "Pen sprite=\"S\", collision=\"Four\"\n", "penFNDS"},
    {"boundary with four parameters", "Pen sprite=\"S\", boundary=\"Four\"\n", "penFNDA"},
    {"mouse with one parameter", "Pen sprite=\"S\", mouse=[\"One\", 4]\n", "penFNDM"},
    {"mouse list of one", "Pen sprite=\"S\", mouse=[\"Two\"]\n", "penML2"},
    {"mouse handler neither", "Pen sprite=\"S\", mouse=[[1], 4]\n", "penME1E"},
    {"mouse mask 8", "Pen sprite=\"S\", mouse=[\"Two\", 8]\n", "penME2E"},
    {"mouse not a list", "Pen sprite=\"S\", mouse=\"Two\"\n", "wantLst"},
    {"canvas on an arena", "Pen canvas=0.1\n", "isArena"},
    {"canvas of another task",
     "Task \"t\", Hold()\nPause 0.3\nPen canvas=4\n"
     "Function Hold()\n  Pen canvas=4\n  Pause 5\n",
     "cnvsOPN"},
    {"huge name", "Pen name=1e100\n", "bigNum"},
    {"nothing to move", "Pen sprite=[]\nForward 10\n", "noCS"},
    // Picture and Stamp
    {"nested picture", "Picture \"Q\"\n  Picture \"R\"\n    Forward 1\n", "picNst"},
    {"picture option not name=value", "Picture \"Q\", 3\n  Forward 1\n", "picEq"},
    {"picture unknown option", "Picture \"Q\", size=3\n  Forward 1\n", "badEq"},
    {"scale out of range", "Picture \"Q\", scale=[2, 1]\n  Forward 1\n", "scalW2"},
    {"scale of one number", "Picture \"Q\", scale=[1]\n  Forward 1\n", "scalW2"},
    {"scale not a list", "Picture \"Q\", scale=1\n  Forward 1\n", "wantLst"},
    {"invisible of two", "Picture \"Q\", invisible=[1, 1]\n  Forward 1\n", "wantL3"},
    {"invisible not numbers", "Picture \"Q\", invisible=[1, 1, [1]]\n  Forward 1\n", "wantLD"},
    {"invisible out of range", "Picture \"Q\", invisible=[1, 1, 2]\n  Forward 1\n", "illgRGB"},
    {"stamp on a sprite pen", "Pen sprite=\"S\"\nStamp \"P\"\n", "stmpNC"},
    {"stamp option not name=value", "Stamp \"P\", 1\n", "stmpEq"},
    {"stamp negative frame", "Stamp \"P\", frame=-1\n", "stmpBFN"},
    {"stamp unknown picture", "Stamp \"Nope\"\n", "noGModel"},
    // Sprite
    {"sprite inside a picture", "Picture \"Q\"\n  Sprite \"U\", picture=\"P\"\n", "sprtPc"},
    {"sprite option not name=value", "Sprite \"S\", 1\n", "sprtEq"},
    {"new sprite without picture", "Sprite \"U\", at=[0, 0]\n", "sprtNGM"},
    {"two timings", "Sprite \"S\", cycle=1, fb=2\n", "sprtALS"},
    {"zero cycle", "Sprite \"S\", cycle=0\n", "sprtBCT"},
    {"freeze below -2", "Sprite \"S\", freeze=-3\n", "sprtBFN"},
    {"freeze not whole", "Sprite \"S\", freeze=1.5\n", "sprtBFN"},
    {"delete a carried sprite", "Pen sprite=\"S\"\nSprite \"S\", delete=1\n", "sprtNDA"},
    {"sprite onto a canvas", "Sprite \"S\", z=0\n", "isCanvas"},
    {"unknown picture", "Sprite \"S\", picture=\"Nope\"\n", "noGModel"},
    {"transparency above 1", "Sprite \"S\", transparency=2\n", "illegTr"},
    {"at not a list", "Sprite \"S\", at=1\n", "wantLst"},
    {"at of three", "Sprite \"S\", at=[1, 2, 3]\n", "wantL2"},
    {"at not numbers", "Sprite \"S\", at=[1, [2]]\n", "wantLD"},
    {"sprite unknown option", "Sprite \"S\", size=1\n", "badEq"},
    {"sprite picture name too big", "Sprite \"S\", picture=1e99\n", "bigNum"},
};

// Holds no state; it only binds the MessageCase parameter type to the suite name that TEST_P and
// the instantiation share.
class SpriteMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(SpriteMessageTest, ProgramStopsWithTheMessage) {
    // The set-up goes in front so that the picture, sprites and functions exist before the row's
    // own statements run.
    test::ExpectRunStopsWith(kSetUp + GetParam().Text, GetParam().Key);
}

// Makes one test from each row of kCases, so a new row needs no other change, but its name must
// differ from the others because GoogleTest requires unique parameter names.
INSTANTIATE_TEST_SUITE_P(Messages, SpriteMessageTest, testing::ValuesIn(kCases),
                         test::MessageCaseName);

// What a program reports through a common variable or Halt after the set-up.
std::string HaltText(const std::string &text) {
    // Each call has its own run, which must outlive the reads below; the result is returned as a
    // string of its own, so it stays valid once the run is destroyed.
    RunControl run;
    run.SetDrawingArea(200, 200, nullptr);
    // EXPECT is used because ASSERT macros cannot return from a function that gives a string.
    // After a failed start the code therefore carries on and still returns some text.
    EXPECT_EQ(run.Start(kSetUp + text, "state.Q9"), StartResult::Started) << text;
    // The wait comes before Error and HaltMessage are read, so that they tell how the program
    // ended and not how far it had got.
    EXPECT_TRUE(run.WaitForEnd(kEndLimitMs));
    Q9_ErrorRecord record;
    // Nothing was recorded, so the program neither halted nor failed. The marker equals no
    // expected text in kStates and lacks the error prefix, so such a case fails and shows why.
    if (run.Error(record) != ErrorResult::Recorded) return "<no halt>";
    // Kind 1 is treated as a Halt; any other kind becomes text starting with "error: ", the prefix
    // that ProgramSeesTheState looks for.
    if (record.HaltKind != 1) return "error: " + record.Message;
    // A Halt without a message gives an empty string. The row for sprite 7 expects exactly that,
    // and it still shows that Halt was reached, since the other endings return marked text.
    return run.HaltMessage() ? *run.HaltMessage() : std::string();
}

struct StateCase {
    const char *Name;
    const char *Text;
    // The exact text expected from HaltText, or the word "error" to accept any error whatever its
    // message; a row therefore cannot expect a Halt whose own text is "error".
    const char *Halt;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const StateCase &c, std::ostream *out) {
    *out << c.Name;
}

// Most rows end in a Halt that joins several readings into one string. In "speed then duration",
// speed=20 followed by duration=2 reads back as "-1,2": the later duration leaves the speed at -1.
// In "a sprite not defined", the list length 0 and the pen "?" join to "0?". Handler names read
// back in lower case, so "Two" is expected as "two".
const StateCase kStates[] = {
    {"name then canvas selects and attaches",
     "Pen name=\"A\", canvas=3\nHalt penName() . \",\" . penCanvas()\n", "A,3"},
    {"a sprite named by a number", "Sprite 7, picture=\"P\"\nPen sprite=7\nHalt spritePen(7)\n",
     ""},
    {"a duplicate leaves the primary alone", "Pen name=\"A\"\nPen sprite=[\"S\", \"T\", \"S\"]\n",
     "error"},
    {"empty collision switches the events off",
     "Pen sprite=\"S\", collision=\"One\"\nPen collision=\"\"\nHalt \"[\" . penCollision() . "
     "\"]\"\n",
     "[]"},
    {"handlers by name",
     "Pen sprite=\"S\", boundary=\"Two\", mouse=[\"Two\", 5]\n"
     "m = penMouse()\nHalt penBoundary() . \",\" . m[0] . \",\" . m[1]\n",
     "two,two,5"},
    {"empty mouse list clears",
     "Pen sprite=\"S\", mouse=[\"Two\", 5]\nPen mouse=[]\n"
     "Halt listlen(penMouse())\n",
     "0"},
    {"speed then duration",
     "Pen sprite=\"S\", speed=20, duration=2\n"
     "Halt penSpeed() . \",\" . penDuration()\n",
     "-1,2"},
    {"arguments before an error stay", "Pen sprite=\"S\", speed=20, radius=-1\n", "error"},
    {"speed factor sets the period",
     "Sprite \"S\", cycle=5\nPen sprite=[\"S\", \"T\"], sfactor=0.1, speed=50\n"
     "Halt penSprites() . \",\" . penSFactor()\n",
     "2,0.1"},
    {"a sprite not defined", "Halt listlen(spriteAt(\"Nope\")) . spritePen(\"Nope\")\n", "0?"},
    {"a failed new sprite is gone", "Sprite \"U\", at=[0, 0], cycle=0\n", "error"},
    {"sprite at reads back",
     "Sprite \"S\", at=[10, -20]\nw = spriteAt(\"S\")\n"
     "Halt w[0] . \",\" . w[1]\n",
     "10,-20"},
};

class SpriteStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(SpriteStateTest, ProgramSeesTheState) {
    const StateCase &c = GetParam();
    const std::string got = HaltText(c.Text);
    // Converting to std::string compares the characters and not the pointers. For such rows rfind
    // with position 0 can match only at the start, giving 0 for "error: ..." and npos for text
    // such as "<no halt>".
    if (std::string(c.Halt) == "error")
        EXPECT_EQ(got.rfind("error: ", 0), 0u) << got;
    else
        EXPECT_EQ(got, c.Halt) << c.Text;
}

INSTANTIATE_TEST_SUITE_P(States, SpriteStateTest, testing::ValuesIn(kStates),
                         [](const testing::TestParamInfo<StateCase> &param) {
                             std::string name = param.param.Name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "speed then duration" becomes "speed_then_duration". Two
                             // rows whose names differ only in punctuation would clash. The cast
                             // is needed because isalnum is undefined for negative char values.
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

} // namespace
