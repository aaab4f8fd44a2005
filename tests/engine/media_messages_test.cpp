// Every message of Fill, Text, Print and the text built-ins, each from the smallest program
// that meets it.
#include "../run_results_print.h"
#include "core/messages.h"
#include "engine/run_control.h"
#include "message_cases.h"
#include "runtime/task_manager.h"

#include <gtest/gtest.h>

#include <string>

using namespace q9;

namespace {

// Pairs small programs with the key of the run-time message each must stop with. The parameterised
// test puts the shared set-up in front of a row's text and hands both to ExpectRunStopsWith, which
// makes a fresh run for each row, so no row depends on another. A separate test outside the table
// captures what Print sends to the echo callback; the time limit below serves that test alone,
// since ExpectRunStopsWith has its own.
constexpr int kEndLimitMs = 30000;

// A sprite "S" for the statements that need a canvas pen.
const std::string kSetUp = "Picture \"P\"\n"
                           "  Forward 4\n"
                           "Sprite \"S\", picture=\"P\"\n";

using test::MessageCase;

// Every row runs after kSetUp, so picture "P" and sprite "S" already exist; a row about the sprite
// pen switches to it in its own text. Names must still differ once other characters have become
// '_', because gtest refuses duplicate test names.
const MessageCase kCases[] = {
    // Fill
    {"fill on a sprite pen", "Pen sprite=\"S\"\nFill\n  Forward 1\n", "fillNan"},
    {"nested fill", "Fill\n  Fill\n    Forward 1\n", "fillNst"},
    {"pattern not a list", "Fill [1, 0, 0], 3\n  Forward 1\n", "fillNpat"},
    {"pattern not a list of four", "Fill 1, 0, 0, \"x\"\n  Forward 1\n", "fillNpat"},
    {"three rows", "Fill [1, 0, 0], [[1], [0], [1]]\n  Forward 1\n", "fillBRow"},
    {"no rows", "Fill [1, 0, 0], []\n  Forward 1\n", "fillBRow"},
    {"row not a list", "Fill [1, 0, 0], [[1, 0], 1]\n  Forward 1\n", "fillCnl"},
    {"row of three", "Fill [1, 0, 0], [[1, 0, 1]]\n  Forward 1\n", "fillBCol"},
    {"cell a list", "Fill [1, 0, 0], [[1, [0]]]\n  Forward 1\n", "fillNnum"},
    {"rows of two lengths", "Fill [1, 0, 0], [[1, 0], [1, 0, 1, 0]]\n  Forward 1\n", "fillNer"},
    {"fill colour out of range", "Fill 2, 0, 0\n  Forward 1\n", "88"},
    // The colour is read before the pattern's rows are checked; that the pattern is a list
    // is checked before either.
    {"bad colour before three rows", "Fill [2, 0, 0], [[1], [0], [1]]\n  Forward 1\n", "88"},
    {"colour list of two before a row of three", "Fill [1, 0], [[1, 0, 1]]\n  Forward 1\n", "87"},
    {"bad colour of three before no rows", "Fill 1, 2, 0, []\n  Forward 1\n", "88"},
    {"pattern not a list before a bad colour", "Fill [2, 0, 0], 3\n  Forward 1\n", "fillNpat"},
    {"return inside a fill", "x = F()\nFunction F()\n  Fill\n    Return 1\n", "fillNrt"},
    {"picture inside a fill", "Fill\n  Picture \"Q\"\n    Forward 1\n", "picFl"},
    {"sprite inside a fill", "Fill\n  Sprite \"T\", picture=\"P\"\n", "sprtFl"},
    // Text and Print
    {"text on a sprite pen", "Pen sprite=\"S\"\nText size=10\n", "textNC"},
    {"text not name=value", "Text 10\n", "textEq"},
    {"text unknown option", "Text colour=1\n", "badEq"},
    {"size 5", "Text size=5\n", "textSz"},
    {"numeric font", "Text font=3\n", "textFt1"},
    {"empty font list", "Text font=[]\n", "textFt1"},
    {"font list with a number first", "Text font=[3, \"Serif\"]\n", "textFt3"},
    {"size a list", "Text size=[1]\n", "70"},
    {"print on a sprite pen", "Pen sprite=\"S\"\nPrint 1\n", "prtNC"},
    {"print a list", "Print [1]\n", "70"},
    {"print an array", "a{1} = 2\nPrint a\n", "74"},
    {"textBB on a sprite pen", "Pen sprite=\"S\"\nx = textBB(\"a\")\n", "biNCNVS"},
    {"sWidth on a sprite pen", "Pen sprite=\"S\"\nx = sWidth(\"a\")\n", "biNCNVS"},
};

class MediaMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(MediaMessageTest, ProgramStopsWithTheMessage) {
    // The message is compared only up to its first '%', so the values formatted into it are not
    // checked.
    test::ExpectRunStopsWith(kSetUp + GetParam().Text, GetParam().Key);
}

INSTANTIATE_TEST_SUITE_P(Messages, MediaMessageTest, testing::ValuesIn(kCases),
                         test::MessageCaseName);

TEST(PrintEcho, EveryPrintedLineReachesTheEcho) {
    std::vector<std::string> lines;
    std::mutex guard;
    RunControl run;
    run.SetDrawingArea(200, 200, nullptr);
    run.SetPrintEcho([&](const std::string &line) {
        // The lock keeps the vector whole if the echo is called from another thread than the
        // test's.
        std::lock_guard<std::mutex> lock(guard);
        lines.push_back(line);
    });
    ASSERT_EQ(run.Start("Print 1 / 3\nPrint \"a\" . char(13) . \"b\"\nPrint \"caf\" . char(233)\n",
                        "echo.Q9"),
              StartResult::Started);
    ASSERT_TRUE(run.WaitForEnd(kEndLimitMs));
    // Three statements give four lines: 1 / 3 is shown with five significant digits, char(13)
    // splits one Print in two, and char(233) arrives as the UTF-8 bytes C3 A9.
    EXPECT_EQ(lines, (std::vector<std::string>{"0.33333", "a", "b", "caf\xC3\xA9"}));
}

} // namespace
