// The movement and pen statements as a program meets them: geometry of moves and turns, the
// argument forms, the messages of the statements, and the pen built-ins; and a run's drawing
// as the window is shown it.
#include "../run_results_print.h"
#include "core/messages.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/run_control.h"
#include "graphics/run_surface.h"
#include "runtime/run_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

using namespace q9;

namespace {

// Runs a program on a 200 x 200 drawing area and gives the display form of the common
// variable :r afterwards, or "error KEY-TEXT" when the run failed.
struct Outcome {
    // Stays empty when :r was not set, or holds something other than a number or a string.
    std::string Result;
    std::string Error;
    // Filled from a run-time record only; a program that does not start leaves it 0.
    int Line = 0;
};

// Makes a new RunControl for each call, so programs share no variables or pens. It reads :r even
// after an error, which lets a caller see whether the program got past the failing statement.
Outcome RunProgram(const std::string &text) {
    RunControl run;
    run.SetDrawingArea(200, 200, nullptr);
    Outcome outcome;
    if (run.Start(text, "pen_statements_test.Q9") != StartResult::Started) {
        outcome.Error = run.CompileError() ? run.CompileError()->Message : "not started";
        return outcome;
    }
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(run.WaitForEnd(20000));
    Q9_ErrorRecord record;
    if (run.Error(record) == ErrorResult::Recorded) {
        outcome.Error = record.Message;
        outcome.Line = record.Line;
    }
    // Held until the value has been copied into outcome, since cell points into the table of
    // common variables.
    std::lock_guard<std::recursive_mutex> lock(run.World().CommonLock);
    // The name is looked up without its colon, and a missing variable gives null.
    if (const Q9_Var *cell = run.World().Common.Peek("r")) {
        if (cell->Type == Q9T_NUMBER) outcome.Result = NumToDisplay(cell->Num);
        if (cell->Type == Q9T_STRING) outcome.Result = cell->Str;
    }
    return outcome;
}

struct GeometryCase {
    const char *Name;
    // Leaves what the row checks in :r, because the test sees nothing else of the run but its
    // error.
    const char *Program;
    const char *Result; // :r after the run
};

// A failure names the case instead of printing its bytes.
void PrintTo(const GeometryCase &c, std::ostream *out) {
    *out << c.Name;
}

// Positions are reported rounded to 1e-9 so that the table states exact values.
const GeometryCase kGeometry[] = {
    {"ForwardFromTheStart", "Forward 100\n:r = x() . \",\" . y()", "100,0"},
    {"LeftThenForward", "Forward 100\nLeft 90\nForward 50\n:r = x() . \",\" . y()", "100,50"},
    {"LeftBeyondAFullTurn", "Left 370\n:r = dir()", "10"},
    {"RightBelowZero", "Left 10\nRight 30\n:r = dir()", "340"},
    {"HugeTurnsReduce", "Left 3600000000000 + 45\n:r = dir()", "45"},
    {"UpIsExact", "Left 90\nForward 10\n:r = x() . \",\" . y()", "0,10"},
    {"DownIsExact", "Right 90\nForward 7\n:r = x() . \",\" . y()", "0,-7"},
    {"BackwardIsNegativeForward", "Backward 30\n:r = x()", "-30"},
    {"GotoWithHeading", "Goto 10, 20, 45\n:r = x() . \",\" . y() . \",\" . dir()", "10,20,45"},
    {"GotoList", "Goto [-5, 6]\n:r = x() . \",\" . y()", "-5,6"},
    {"GotoListOfNumericStrings", "Goto [\"3\", \" 4 \", \"90\"]\n:r = dir()", "90"},
    {"UpWithPlace", "Up 5, 5\n:r = penUp() . \",\" . x()", "1,5"},
    {"DownWithPlace", "Up\nDown [1, 2]\n:r = penUp() . \",\" . y()", "0,2"},
    {"AtGivesPlaceAndHeading", "Goto 1, 2, 3\nL = at()\n:r = L[0] + L[1] * 10 + L[2] * 100", "321"},
    {"XyGivesThePlace", "Goto 4, 5\nL = xy()\n:r = L[0] . L[1]", "45"},
    {"DirTo", "Goto 10, 10\n:r = dirTo(10, 0)", "270"},
    {"DistanceTo", ":r = distanceTo(3, 4)", "5"},
    {"HalfCircleTurnsTheHeading", "Circle 50\nForward 157.07963267948966\n:r = round(dir())",
     "180"},
    {"CircleBackwardsRunsTheCircleBack",
     "Circle -50\nForward 40\nForward -40\n:r = round(x() * 1e6) . \",\" . round(dir())", "0,0"},
    {"StraightLeavesCurveMode", "Circle 20\nStraight\nForward 10\n:r = x() . \",\" . y()", "10,0"},
    {"PenState", "Width 4\n:r = penWidth() . penUp() . penName() . \"/\" . penCanvas()", "40/0"},
    {"RadiusInCurveMode", "Circle -25\n:r = penRadius()", "25"},
    {"ColourList", "Color 1, 0.5, 0\nL = rgb()\n:r = L[0] . \",\" . round(L[1] * 255)", "1,128"},
    {"BackgroundList", "Background [0, 0, 1]\nL = bg_rgb()\n:r = L[0] . L[1] . L[2]", "001"},
    {"WorldSize", ":r = width() . \"x\" . height()", "200x200"},
    {"RecoilHeadOn", ":r = recoilDir(180)", "180"},
    {"RecoilGrazing", ":r = recoilDir(90) . \",\" . recoilDir(270)", "15,-15"},
    {"MouseAtTheCentre", "L = mouse()\n:r = L[0] . L[1] . L[2] . mouseButton()", "0000"},
    {"MouseCursorGivesThePreviousShape", "a = mouseCursor(4)\n:r = a . mouseCursor(1)", "14"},
    // A heading that comes to zero is zero, never "-0".
    {"RightAFullTurnIsZero", "Right 360\n:r = dir()", "0"},
    {"LeftMinusAFullTurnIsZero", "Left -360\n:r = dir()", "0"},
    {"GotoHeadingMinusAFullTurnIsZero", "Goto 0, 0, -360\n:r = dir()", "0"},
    // A curve too wide for its centre to be placed in pixels still moves the pen its distance.
    {"HugeCircleMovesAlongItsChord", "Circle 1e18\nForward 100\n:r = x() . \",\" . y()", "100,0"},
    {"HugeCircleTurnsByDistanceOverRadius",
     "Left 90\nCircle -1e12\nForward 1e12 * pi / 2\n:r = round(x() / 1e9) . \",\" . "
     "round(y() / 1e9) . \",\" . round(dir())",
     "1000,1000,0"},
    {"TenCanvases", "Repeat i, 1, 10\n  Canvas i\nCanvas 0.5\nForward 10\n:r = x()", "10"},
};

class GeometryTest : public testing::TestWithParam<GeometryCase> {};

// The expected values can be worked out by hand. HalfCircleTurnsTheHeading moves 157.0796 on
// radius 50, which is pi radians, so the heading becomes 180. HugeCircleTurnsByDistanceOverRadius
// makes a quarter turn to the right from heading 90 on radius 1e12: it ends at (1e12, 1e12) with
// heading 0, shown as 1000,1000,0 after the division by 1e9.
TEST_P(GeometryTest, ProgramSeesTheExpectedPen) {
    const Outcome outcome = RunProgram(GetParam().Program);
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(outcome.Result, GetParam().Result);
}

// The row names go to gtest unchanged, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Pens, GeometryTest, testing::ValuesIn(kGeometry),
                         [](const auto &testCase) { return std::string(testCase.param.Name); });

struct ErrorCase {
    const char *Name;
    const char *Program;
    // A run-time catalogue key; the wording is looked up when the test runs.
    const char *Key;
    const char *Argument; // formats the message when given
    double Number;        // or formats it with a number (%g, %d) when Argument is none
};

// A failure names the case instead of printing its bytes.
void PrintTo(const ErrorCase &c, std::ostream *out) {
    *out << c.Name;
}

// Builds the whole message, so unlike a prefix check this also covers the values formatted into
// it. The placeholders in the catalogue text decide which fields are used, and the most specific
// case comes first: a word with %g, then a word alone, then a lone %d or %g.
std::string Expected(const ErrorCase &c) {
    const std::string text = GetMsg(MSG_ETR, c.Key);
    // Must come before the plain Argument case, which would format the word and leave %g without
    // its number.
    if (c.Argument && text.find("%g") != std::string::npos)
        return FormatMsg(MSG_ETR, c.Key, c.Argument, c.Number);
    if (c.Argument) return FormatMsg(MSG_ETR, c.Key, c.Argument);
    if (text.find("%d") != std::string::npos)
        return FormatMsg(MSG_ETR, c.Key, static_cast<int>(c.Number));
    if (text.find("%g") != std::string::npos) return FormatMsg(MSG_ETR, c.Key, c.Number);
    return text;
}

// Number matters only to messages with a number placeholder; elsewhere it is 0. It is 2 for a
// colour list of two elements, and 1 where the element at index 1 is a word. In the last group
// 1e308 * 10 overflows to infinity, and x - x on that gives NaN.
const ErrorCase kErrors[] = {
    {"CircleTooSmall", "Circle 0.5", "45", nullptr, 0},
    {"CircleTooSmallNegative", "Circle -0.99", "45", nullptr, 0},
    {"GotoOneNumber", "Goto [10]", "wantP", nullptr, 0},
    {"GotoNotAList", "Goto 10", "wantP", nullptr, 0},
    {"GotoFourElements", "Goto [1, 2, 3, 4]", "wantP", nullptr, 0},
    {"GotoWordElement", "Goto [1, \"a\"]", "wantP", nullptr, 0},
    {"ColourTwoElements", "Color [1, 0]", "87", nullptr, 2},
    {"ColourOutOfRange", "Color 2, 0, 0", "88", nullptr, 0},
    {"ColourListOutOfRange", "Color [0, -0.1, 0]", "88", nullptr, 0},
    {"ColourWordElement", "Color [0, \"x\", 0]", "89", nullptr, 1},
    {"ColourNotAList", "Color 1", "86", nullptr, 0},
    {"BackgroundTwoElements", "Background [1, 0]", "87", nullptr, 2},
    {"CanvasNotNameValue", "Canvas 2, 5", "cnvsEq", nullptr, 0},
    {"CanvasUnknownOption", "Canvas 2, Colour=1", "badEq", "Colour", 0},
    {"CanvasClearFourElements", "Canvas 2, clear=[1,0,0,0]", "wantL3", "clear", 0},
    {"CanvasClearNotAList", "Canvas 2, clear=1", "wantLst", "clear", 0},
    {"CanvasInvisibleWord", "Canvas 2, invisible=[1,\"a\",0]", "wantLD", "invisible", 0},
    {"CanvasInvisibleRange", "Canvas 2, invisible=[1,2,0]", "illgRGB", "invisible", 0},
    {"CanvasTransparencyRange", "Canvas 2, transparency=1.5", "illegTr", nullptr, 1.5},
    {"CanvasTransparencyList", "Canvas 2, transparency=[1]", "70", nullptr, 0},
    {"CanvasDeleteMissing", "Canvas 5, delete=1", "cnvsNon", nullptr, 5},
    {"CanvasDeleteThePensCanvas", "Canvas 0, delete=1", "cnvsLck", nullptr, 0},
    {"CanvasArrayValue", "A{1} = 2\nCanvas 2, clear=A", "74", nullptr, 0},
    // Numbers that would carry the pen to no place at all.
    {"ForwardInfinite", "x = 1e308 * 10\nForward x", "numInf", "Forward", HUGE_VAL},
    {"BackwardMinusInfinite", "x = -1e308 * 10\nBackward x", "numInf", "Backward", -HUGE_VAL},
    {"LeftNotANumber", "x = 1e308 * 10\nLeft x - x", "numInf", "Left", std::nan("")},
    {"CircleInfinite", "x = 1e308 * 10\nCircle x", "numInf", "Circle", HUGE_VAL},
    {"GotoInfinite", "x = 1e308 * 10\nGoto 0, x", "numInf", "Goto", HUGE_VAL},
    {"GotoListInfinite", "x = 1e308 * 10\nGoto [x, 0]", "numInf", "Goto", HUGE_VAL},
    {"DownHeadingNotANumber", "x = 1e308 * 10\nDown 0, 0, x - x", "numInf", "Down", std::nan("")},
    {"RandomInfiniteRange", "x = 1e308 * 10\na = random(0, x)", "numInf", "random()", HUGE_VAL},
    {"RandomNotANumberRange", "x = 1e308 * 10\na = random(x - x, 1)", "numInf", "random()",
     std::nan("")},
};

class StatementErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(StatementErrorTest, StopsWithTheMessage) {
    // The added line runs only if the statement let the program go on, so the empty Result checked
    // below shows that the run stopped there.
    const std::string program = std::string(GetParam().Program) + "\n:r = \"went on\"";
    const Outcome outcome = RunProgram(program);
    EXPECT_EQ(outcome.Error, Expected(GetParam()));
    EXPECT_EQ(outcome.Result, "");
}

INSTANTIATE_TEST_SUITE_P(Statements, StatementErrorTest, testing::ValuesIn(kErrors),
                         [](const auto &testCase) { return std::string(testCase.param.Name); });

// The valid clear option stands before the bad invisible one on purpose: a canvas made as soon as
// the first option was read would show up as a second layer.
TEST(PenTest, AFailingOptionMakesNoCanvas) {
    RunControl run;
    run.SetDrawingArea(50, 50, nullptr);
    ASSERT_EQ(run.Start("x = 1\nCanvas 3, clear=[0,0,0], invisible=2", "t.Q9"),
              StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(20000));
    Q9_ErrorRecord record;
    ASSERT_EQ(run.Error(record), ErrorResult::Recorded);
    EXPECT_EQ(record.Message, FormatMsg(MSG_ETR, "wantLst", "invisible"));
    // The Canvas statement is on the second line of the program, after x = 1.
    EXPECT_EQ(record.Line, 2);
    EXPECT_EQ(run.World().Surface->LayerCount(), 1) << "only the default canvas";
}

} // namespace

namespace {

// A window that counts what it was shown and keeps its own copy of the picture, as the IDE's
// RUN view will.
class CopyingSink : public WindowSink {
public:
    // The picture is a square of w by w pixels and starts at 0, which is black, so any white found
    // later must have come through Present.
    explicit CopyingSink(int w) : width(w), picture(static_cast<size_t>(w) * w, 0) {}
    // Copies only the given area, so the picture builds up over successive calls. Coordinates are
    // absolute in both images, stride counts pixels and not bytes, and Right and Bottom are
    // exclusive. The top byte is masked off so that At can be compared with plain RGB values.
    bool Present(const uint32_t *pixels, int stride, const Q9_Rect &area) override {
        std::lock_guard<std::mutex> guard(lock);
        for (int y = area.Top; y < area.Bottom; ++y) {
            for (int x = area.Left; x < area.Right; ++x)
                picture[static_cast<size_t>(y * width + x)] = pixels[y * stride + x] & 0xFFFFFF;
        }
        // Counts calls, however small their area.
        ++presented;
        return true;
    }
    // Both coordinates must lie from 0 to width - 1; the index is used as it comes.
    uint32_t At(int x, int y) {
        std::lock_guard<std::mutex> guard(lock);
        return picture[static_cast<size_t>(y * width + x)];
    }
    int Presented() {
        std::lock_guard<std::mutex> guard(lock);
        return presented;
    }

private:
    // Guards picture and presented, which the presenting thread writes while the test may read
    // them; width does not change after construction.
    std::mutex lock;
    int width;
    std::vector<uint32_t> picture;
    int presented = 0;
};

// A task draws while the refresh thread composes; the window ends up showing what was drawn.
TEST(DrawingRunTest, WindowShowsWhatTheTaskDrew) {
    // Declared outside the block so that it outlives the run, which holds a pointer to it.
    CopyingSink sink(100);
    {
        RunControl run;
        run.SetDrawingArea(100, 100, &sink);
        // After the star near the centre, the pen goes to (-40, -40) and draws 20 to the right in
        // red. Canvas 2 is then cleared to blue, which is also its invisible colour, and the pen
        // draws 10 more.
        const char *program = "Repeat 200\n  Forward 30\n  Left 123\nColor 1, 0, 0\n"
                              "Up\nGoto -40, -40, 0\nDown\nForward 20\n"
                              "Canvas 2, clear=[0,0,1], invisible=[0,0,1]\nForward 10\n";
        ASSERT_EQ(run.Start(program, "window.Q9"), StartResult::Started);
        ASSERT_TRUE(run.WaitForEnd(20000));
        // The end of the program does not mean that the window has caught up, so this wait comes
        // before the sink is read.
        EXPECT_TRUE(run.World().Surface->WaitForRefresh());
        // With the origin at the centre (50, 50) and y pointing up, the first red line covers
        // pixels 10 to 30 of row 90 and the second 30 to 40. Pixels 15 and 35 therefore test one
        // line each.
        EXPECT_EQ(sink.At(15, 90), 0xFF0000u) << "the red line, drawn directly";
        EXPECT_EQ(sink.At(35, 90), 0xFF0000u) << "the red line under canvas 2, queued";
        // The star stays near the centre, so this corner is bare: the blue of canvas 2 is
        // invisible and the white below it shows.
        EXPECT_EQ(sink.At(5, 5), 0xFFFFFFu);
        EXPECT_GT(sink.Presented(), 1);
    }
}

} // namespace
