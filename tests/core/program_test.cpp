// The compile driver: cutting a text into statements (terminators, continuation lines,
// comments, line numbers, indentation), the block checks, the function pass and error display.
#include "core/cmd_table.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/var.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace q9;

namespace {

using namespace std::string_literals;

// The constructor compiles, so callers look at Status right after this returns. The text goes in
// as pointer and length, which lets a NUL byte inside a case reach the driver. With resolve false
// a Function stays in Lines as an ordinary statement; with true the function pass takes it out and
// checks its header, and functions, if given, receives the bodies.
std::unique_ptr<Q9_Program> Build(const std::string &text, bool resolve = false,
                                  Q9_VarTable *functions = nullptr,
                                  const char *fileName = "/docs/main.Q9") {
    return std::make_unique<Q9_Program>(fileName, text.data(), text.size(), resolve, functions);
}

// What the driver decided about one statement.
struct Cut {
    int Op;
    // Leading blanks counted one by one, a tab as one. Statements after a ';' do not use their own
    // blanks: in "x=1; y=2;z=3" both later ones get 1, although z has no blank before it.
    int Indent;
    // Counted from zero. A statement that runs over several lines carries the number of its last
    // line.
    int Line;
    // Byte offset in the whole text, taken before the leading blanks. In "If a\n\tForward 1" the
    // second statement starts at 5, on the tab, and its length of 10 includes that tab.
    int Start;
    int Length;
    bool operator==(const Cut &) const = default;
};

// GoogleTest finds this operator when a comparison of cut lists fails, so the message shows the
// fields by name instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Cut &c) {
    return out << "{op " << c.Op << ", indent " << c.Indent << ", line " << c.Line << ", start "
               << c.Start << ", length " << c.Length << "}";
}

// Besides copying the fields out, this checks that each statement knows its own slot and its
// owner, which must still hold after the function pass has moved statements. The checks are EXPECT
// because ASSERT can only be used in a function returning void.
std::vector<Cut> CutsOf(const Q9_Program &program) {
    std::vector<Cut> cuts;
    for (int i = 0; i < program.NumLines; ++i) {
        const Q9_Statement &s = *program.Lines[static_cast<size_t>(i)];
        EXPECT_EQ(s.LineIndx, i);
        EXPECT_EQ(s.Program, &program);
        cuts.push_back({s.OpCode, s.Indent, s.srcLineNum, s.SrcStart, s.SrcLen});
    }
    return cuts;
}

struct CutCase {
    const char *Name;
    std::string Text;
    // An empty list means that the text compiles to no statement at all, which still counts as
    // Ready and not as an error.
    std::vector<Cut> Expected;
};

// Rows read op, indent, line, start, length. The op codes are plain numbers here (19 goes with
// Forward, 34 with Right, 4 with an assignment, 23 with If), so renumbering the command table
// means changing these rows. For "Forward \\\n  10\nRight 5" the first line takes 10 bytes with
// its line end and "  10" another 4, so the statement is 14 long, and Right begins at 15, after
// the newline at 14.
const CutCase kCutCases[] = {
    {"empty text", "", {}},
    {"blank lines", "\n\n  \r\n\t\n", {}},
    {"comments only", "// only a comment\n/* block\n comment */\n", {}},
    {"blank statements between semicolons", "   ;  ; ", {}},
    {"two lines", "Forward 10\nRight 90", {{19, 0, 0, 0, 10}, {34, 0, 1, 11, 8}}},
    {"statement after ';' is the body of the line's first",
     "If horiz; scale=[c,1]",
     {{23, 0, 0, 0, 8}, {4, 1, 0, 9, 12}}},
    {"later statements on a line share one indentation",
     "x=1; y=2;z=3",
     {{4, 0, 0, 0, 3}, {4, 1, 0, 4, 4}, {4, 1, 0, 9, 3}}},
    {"CR LF counts once",
     "Forward 1\r\nForward 2\r\n\r\nForward 3",
     {{19, 0, 0, 0, 9}, {19, 0, 1, 11, 9}, {19, 0, 3, 24, 9}}},
    {"lone CR and LF CR are line ends",
     "Forward 1\rForward 2\n\rRight 3",
     {{19, 0, 0, 0, 9}, {19, 0, 1, 10, 9}, {34, 0, 3, 21, 7}}},
    {"continuation: one statement numbered by its last line",
     "Forward \\\n  10\nRight 5",
     {{19, 0, 1, 0, 14}, {34, 0, 2, 15, 7}}},
    {"continuation with CR LF",
     "Goto 1, \\\r\n 2\r\nRight 5",
     {{21, 0, 1, 0, 13}, {34, 0, 2, 15, 7}}},
    {"continuation at the end of the text", "Forward 1 \\\n", {{19, 0, 1, 0, 12}}},
    {"three-line block comment keeps later line numbers",
     "Forward 1\n/* a\nb\nc */\nRight 2",
     {{19, 0, 0, 0, 9}, {34, 0, 4, 22, 7}}},
    {"block comment inside a statement",
     "Forward /* x\n y */ 1\nRight 2",
     {{19, 0, 1, 0, 20}, {34, 0, 2, 21, 7}}},
    {"block comment before ';'",
     "Forward 1 /* c */ ; Right 2",
     {{19, 0, 0, 0, 18}, {34, 1, 0, 19, 8}}},
    {"';' inside a string", "Print \"a;b\"\nRight 1", {{31, 0, 0, 0, 11}, {34, 0, 1, 12, 7}}},
    {"';' after // and the text ends before the comment",
     "Print 1 // a; b\nRight 1",
     {{31, 0, 0, 0, 8}, {34, 0, 1, 16, 7}}},
    {"escaped quote keeps the string open",
     "Print \"a\\\";b\"\nRight 1",
     {{31, 0, 0, 0, 13}, {34, 0, 1, 14, 7}}},
    {"comment line disappears", "  // note\nForward 1", {{19, 0, 1, 10, 9}}},
    {"trailing ';'", "Forward 1;", {{19, 0, 0, 0, 9}}},
    {"leading ';' compiles at the top level", "; Forward 1", {{19, 0, 0, 1, 10}}},
    {"tab counts one", "If a\n\tForward 1", {{23, 0, 0, 0, 4}, {19, 1, 1, 5, 10}}},
    {"nested blocks",
     "If a\n  Forward 1\n  If b\n    Right 1\nLeft 2",
     {{23, 0, 0, 0, 4},
      {19, 2, 1, 5, 11},
      {23, 2, 2, 17, 6},
      {34, 4, 3, 24, 11},
      {25, 0, 4, 36, 6}}},
    // A byte-order mark is no part of the program; positions still count from the text's start.
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "Forward 1\nLeft 2",
     {{19, 0, 0, 3, 9}, {25, 0, 1, 13, 6}}},
    {"check build keeps functions unvalidated",
     "Function f(x+1)\n  Return 1",
     {{20, 0, 0, 0, 15}, {33, 2, 1, 16, 10}}},
};

TEST(CompileDriver, CutsStatements) {
    for (const CutCase &c : kCutCases) {
        SCOPED_TRACE(c.Name);
        const auto program = Build(c.Text);
        // Stops the case here on a compile error and prints its text, which says more than two
        // unequal cut lists would.
        ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready) << program->ErrorText();
        EXPECT_EQ(CutsOf(*program), c.Expected);
    }
}

struct ErrorCase {
    std::string Text;
    bool Resolve;
    const char *Key;
    int ErrorLine;
    int Start;
    int Length;
    int Line;
};

// For "x=1; If y" the first statement and the ';' fill bytes 0 to 3, so the If starts at 4 with
// its blank and is 5 long; an If behind a ';' is refused with key "40". An unclosed comment is
// reported as one statement from its opening to the end of the text: 15 bytes, a newline and 7
// more make 23. Rows with Resolve true mostly need the function pass, since "Function f(x+1)"
// compiles without complaint when it does not run.
const ErrorCase kErrorCases[] = {
    {"If a", false, "mustBCm", 0, 0, 4, 0},
    {"If a\nForward 1", false, "mustBCm", 0, 0, 4, 0},
    {"If a\n  Forward 1\nElse", false, "mustBCm", 2, 17, 4, 2},
    {"x=1; If y", false, "40", 1, 4, 5, 0},
    {"; If a\n  x=1", false, "40", 0, 1, 5, 0},
    {"Forward 1\n/* never closed\nRight 2", false, "cmntNC", 1, 10, 23, 2},
    {"Forward 1\nFrob 2\nRight 3", false, "19", 1, 10, 6, 1},
    {"x = 1 +", false, "39", 0, 0, 7, 0},
    {"Library \"a/b\"", false, "libODir", 0, 0, 13, 0},
    {"Library \"a\\\\b\"", true, "libODir", 0, 0, 14, 0},
    {"Library x", false, "libBTK", 0, 0, 9, 0},
    {"Library \"a\", \"b\"", false, "libBTK", 0, 0, 16, 0},
    {"Function f(x+1)\n  Return 1", true, "11", 0, 0, 15, 0},
    {"Function f(1)\n  Return 1", true, "11", 0, 0, 13, 0},
    {"Function f\n  Return 1", true, "9", 0, 0, 10, 0},
    {"Function sin(x)\n  Return 1", true, "61", 0, 0, 15, 0},
    {"Function listLen(a)\n  Return 1", true, "61", 0, 0, 19, 0},
    {"Function f()\n  Function g()\n    Return 1", true, "13", 1, 13, 14, 1},
    {"Function f()\n  Library \"x\"", true, "12", 1, 13, 13, 1},
    // A NUL byte would cut the statement short without a word.
    {"Forward 1\nx = 1\0 + 2\nRight 3"s, false, "nulChar", 1, 10, 10, 1},
    {"// a note\0\nForward 1"s, false, "nulChar", 0, 0, 0, 0},
    // The error statement is found again after the emptied slots are removed.
    {"Function f()\n  Return 1\nFunction g(2)\n  Return 2", true, "11", 0, 24, 13, 2},
};

TEST(CompileDriver, StopsAtTheFirstErrorAndNamesItsStatement) {
    for (const ErrorCase &c : kErrorCases) {
        SCOPED_TRACE(c.Text);
        const auto program = Build(c.Text, c.Resolve);
        ASSERT_EQ(program->Status, Q9_ProgramStatus::CompileError);
        EXPECT_EQ(program->ErrorLine, c.ErrorLine);
        Q9_Statement *statement = nullptr;
        // ErrorText returns the message and also hands back the statement it belongs to, so one
        // call gives both the words and the place to mark in the source.
        const std::string text = program->ErrorText(&statement);
        ASSERT_NE(statement, nullptr);
        EXPECT_STREQ(statement->ErrKey, c.Key);
        EXPECT_EQ(text, *statement->ErrMsg);
        EXPECT_EQ(statement->SrcStart, c.Start);
        EXPECT_EQ(statement->SrcLen, c.Length);
        EXPECT_EQ(statement->srcLineNum, c.Line);
        // The function pass empties the slots of statements it moves into a body. Even when the
        // build stops in the middle of that, the list must be closed up again: in the last case f
        // leaves with two statements, and the failing g moves from slot 2 to slot 0.
        for (int i = 0; i < program->NumLines; ++i)
            ASSERT_NE(program->Lines[static_cast<size_t>(i)], nullptr);
    }
}

// With one Forward on each line, slot and source line must agree all the way, so the last of the
// 65 has 64 for both. MaxLines is the room and NumLines the count; only their order is checked,
// not how the room grows.
TEST(CompileDriver, StatementsBeyondTheFirstRoomKeepTheirPlaces) {
    std::string text;
    for (int i = 0; i < 65; ++i)
        text += "Forward 1\n";
    const auto program = Build(text);
    ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready);
    EXPECT_EQ(program->NumLines, 65);
    EXPECT_GE(program->MaxLines, program->NumLines);
    EXPECT_EQ(program->Lines[64]->LineIndx, 64);
    EXPECT_EQ(program->Lines[64]->srcLineNum, 64);
}

// The most statements a text compiles to: that many compile (blank lines and comments do not
// count), and the first one beyond is the error, on its own line. "Up" compiles to a statement
// without argument trees, so the test stays light.
TEST(CompileDriver, StopsAtTheFirstStatementBeyondTheMost) {
    std::string most;
    // Three bytes for each "Up\n", and 20 spare bytes that cover the 14 of the comment and the
    // blank line.
    most.reserve(static_cast<size_t>(Q9_Program::MaxStatements) * 3 + 20);
    most += "// a comment\n\n";
    for (int i = 0; i < Q9_Program::MaxStatements; ++i)
        most += "Up\n";
    EXPECT_EQ(Build(most)->Status, Q9_ProgramStatus::Ready);

    const auto program = Build(most + "\nDown\nUp\n");
    ASSERT_EQ(program->Status, Q9_ProgramStatus::CompileError);
    Q9_Statement *statement = nullptr;
    EXPECT_EQ(program->ErrorText(&statement),
              FormatMsg(MSG_ETC, "progBig", Q9_Program::MaxStatements));
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->srcLineNum + 1, Q9_Program::MaxStatements + 4); // the line of Down
    // The refused statement is kept in Lines, because it carries the error message and the source
    // range. Compilation stops there, so the Up after Down adds nothing to the count.
    EXPECT_EQ(program->NumLines, Q9_Program::MaxStatements + 1);
}

// A null name and an empty name are different: null leaves FileName without a value, while "" is
// stored as a name. A null text with size 0 is an empty program and is Ready.
TEST(CompileDriver, KeepsTheFileNameAsGiven) {
    const std::string text = "Forward 1";
    EXPECT_FALSE(Q9_Program(nullptr, text.data(), text.size(), false, nullptr).FileName);
    EXPECT_EQ(Q9_Program("", text.data(), text.size(), false, nullptr).FileName, "");
    EXPECT_EQ(Q9_Program(nullptr, nullptr, 0, false, nullptr).Status, Q9_ProgramStatus::Ready);
}

// ---- block structure ----

// Each statement's block end and chain end, in statement order.
std::vector<std::pair<int, int>> BlocksOf(const Q9_Program &program) {
    std::vector<std::pair<int, int>> blocks;
    for (const Q9_Statement *statement : program.Lines)
        blocks.emplace_back(statement->BlockEnd, statement->ChainEnd);
    return blocks;
}

// BlockEnd is the index of the next statement that is not indented deeper, so a plain statement
// simply has its own index plus one. ChainEnd is -1 outside a chain. In "If a, ElsIf b, Else, y"
// the If at 0 ends its block at 2 and the ElsIf at 2 ends its block at 4, but both have chain end
// 6, the index of y. The Else at 4 closes the chain and has none itself.
TEST(BlockStructure, BlocksEndAtTheFirstStatementNotIndentedDeeper) {
    struct Case {
        const char *Text;
        std::vector<std::pair<int, int>> Blocks;
    };
    const Case cases[] = {
        {"x = 1\ny = 2", {{1, -1}, {2, -1}}},
        {"While 1\n  If 2\n    x = 1\n  y = 2\nz = 3",
         {{4, -1}, {3, -1}, {3, -1}, {4, -1}, {5, -1}}},
        // The chain of an If goes on through its ElsIf and Else clauses at its indentation.
        {"If a\n  x = 1\nElsIf b\n  x = 2\nElse\n  x = 3\ny = 4",
         {{2, 6}, {2, -1}, {4, 6}, {4, -1}, {6, -1}, {6, -1}, {7, -1}}},
        // A nested chain ends with its own block; the outer If has none.
        {"If a\n  If b\n    x = 1\n  Else\n    x = 2\nz = 3",
         {{5, -1}, {3, 5}, {3, -1}, {5, -1}, {5, -1}, {6, -1}}},
        // Blocks that run to the end of the program end at the statement count.
        {"If a\n  While b\n    x = 1", {{3, -1}, {3, -1}, {3, -1}}},
    };
    for (const Case &c : cases) {
        const auto program = Build(c.Text, false, nullptr);
        ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready) << c.Text;
        EXPECT_EQ(BlocksOf(*program), c.Blocks) << c.Text;
    }
}

// ---- function pass ----

class FunctionPass : public testing::Test {
protected:
    // Gives null both for an unknown name and for an entry that is not a user function, so tests
    // assert the result before using it. The type is checked before Func is read.
    const Q9_Program *Body(const char *name) {
        const Q9_Var *value = functions.Peek(name);
        return value && value->Type == Q9T_UFUNC ? value->Func : nullptr;
    }
    // GoogleTest builds a new fixture object for each test, so functions defined in one test are
    // not found in another.
    Q9_VarTable functions{16};
};

TEST_F(FunctionPass, BodyHoldsTheStatementsIndentedDeeper) {
    const auto program = Build("Function Draw(a, *b, c=2)\n  x=1\n  If a\n    y=2\nz=3\n"
                               "  w=4",
                               true, &functions);
    ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready) << program->ErrorText();
    // The body ends at z=3, so w=4 stays in the main program although it is indented. The two
    // remaining statements move to slots 0 and 1 but keep their source offsets: header 26 bytes,
    // then 6, 7 and 8, which puts z at 47.
    EXPECT_EQ(CutsOf(*program), (std::vector<Cut>{{4, 0, 4, 47, 3}, {4, 2, 5, 51, 5}}));

    const Q9_Program *body = Body("draw");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Status, Q9_ProgramStatus::Ready);
    EXPECT_EQ(body->FileName, "/docs/main.Q9");
    // The header is kept as statement 0 of the body. Offsets and line numbers still refer to the
    // whole file, so an error inside a function can be marked in the same text.
    EXPECT_EQ(CutsOf(*body),
              (std::vector<Cut>{
                  {20, 0, 0, 0, 25}, {4, 2, 1, 26, 5}, {23, 2, 2, 32, 6}, {4, 4, 3, 39, 7}}));
    EXPECT_EQ(body->Lines[0]->Args[0]->Type, NK_UCALL);
    // A body's blocks count from its own first statement.
    EXPECT_EQ(BlocksOf(*body),
              (std::vector<std::pair<int, int>>{{4, -1}, {2, -1}, {4, -1}, {4, -1}}));
}

TEST_F(FunctionPass, LaterDefinitionReplacesEarlier) {
    const auto program =
        Build("Function f()\n  Return 1\nFunction F()\n  Return 2", true, &functions);
    ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready);
    EXPECT_EQ(program->NumLines, 0);
    EXPECT_EQ(functions.NumEntries, 1);
    ASSERT_NE(Body("f"), nullptr);
    // Names differ only in case, so both definitions share one entry. The offset tells which one
    // survived: the first definition takes 13 + 11 bytes, so the second starts at 24.
    EXPECT_EQ(Body("f")->Lines[0]->SrcStart, 24);
}

TEST_F(FunctionPass, FunctionsAreOnlyValidatedWithoutATable) {
    const auto program = Build("Function f()\n  Return 1\nForward 1", true, nullptr);
    ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready);
    EXPECT_EQ(CutsOf(*program), (std::vector<Cut>{{19, 0, 2, 24, 9}}));
}

TEST_F(FunctionPass, LibrariesWithoutATableAreOnlyChecked) {
    const auto program = Build("Library \"nowhere\"\nForward 1", true, nullptr);
    ASSERT_EQ(program->Status, Q9_ProgramStatus::Ready);
    EXPECT_EQ(CutsOf(*program), (std::vector<Cut>{{19, 0, 1, 18, 9}}));
}

// ---- error display ----

class RecordingSink : public Q9_CompileErrorSink {
public:
    void ShowCompileError(const Q9_CompileErrorReport &report) override {
        // Stores a copy, so tests can look at the report after the display call has returned.
        reports.push_back(report);
    }
    std::vector<Q9_CompileErrorReport> reports;
};

// The runtime hook is a plain function pointer without a context argument, so the recorded program
// has to go through a global.
Q9_Program *g_runErrorProgram = nullptr;
void RecordRunError(Q9_Program &program) {
    g_runErrorProgram = &program;
}

class ErrorDisplay : public testing::Test {
protected:
    void SetUp() override { SetCompileErrorSink(&sink); }
    // The sink is a member of the fixture and dies with it, while the installed pointer is global.
    // Both hooks are therefore cleared before the fixture is destroyed, or a later test could call
    // into a dead object.
    void TearDown() override {
        SetCompileErrorSink(nullptr);
        SetRunErrorDisplay(nullptr);
    }
    RecordingSink sink;
};

TEST_F(ErrorDisplay, CompileErrorGoesToTheSinkWithTheStatementRange) {
    const auto program = Build("Forward 1\n  Right 2\nFrob 3", false, nullptr, "/docs/a.Q9");
    ASSERT_EQ(program->Status, Q9_ProgramStatus::CompileError);
    program->DisplayErr();
    ASSERT_EQ(sink.reports.size(), 1u);
    const Q9_CompileErrorReport &report = sink.reports[0];
    EXPECT_EQ(report.Message, "cannot understand \"Frob\".");
    EXPECT_EQ(report.FileName, "/docs/a.Q9");
    EXPECT_EQ(report.Start, 20);
    EXPECT_EQ(report.Length, 6);
    EXPECT_EQ(report.Line, 3);
}

TEST_F(ErrorDisplay, EmptyMessageStillCountsAsAnError) {
    const auto program = Build("Repeat 1, 2");
    ASSERT_EQ(program->Status, Q9_ProgramStatus::CompileError);
    // Replaces the real message of the refused Repeat. A message that is present but empty must
    // still be shown; what counts is that there is one, not what it says.
    program->Lines[0]->ErrMsg = "";
    program->DisplayErr();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].Message, "");
}

TEST_F(ErrorDisplay, ReadyProgramShowsNothing) {
    const auto program = Build("Forward 1");
    program->DisplayErr();
    EXPECT_TRUE(sink.reports.empty());
    // Set to a real statement first, so that the last check proves ErrorText clears the pointer
    // when there is no error, and does not merely leave it untouched.
    Q9_Statement *statement = program->Lines[0];
    EXPECT_EQ(program->ErrorText(&statement), "");
    EXPECT_EQ(statement, nullptr);
}

TEST_F(ErrorDisplay, WithoutASinkNothingIsShown) {
    SetCompileErrorSink(nullptr);
    const auto program = Build("Frob 3");
    program->DisplayErr();
    EXPECT_TRUE(sink.reports.empty());
}

TEST_F(ErrorDisplay, RunErrorGoesToTheRuntimeHook) {
    const auto program = Build("Forward 1");
    // The run error is made by hand, without running anything. Status alone decides the way: the
    // same DisplayErr call that fills the sink for a compile error must leave it empty here.
    program->Status = Q9_ProgramStatus::RunError;
    program->Lines[0]->ErrMsg = "division by zero";
    program->DisplayErr(); // no hook yet: nothing happens
    SetRunErrorDisplay(RecordRunError);
    program->DisplayErr();
    EXPECT_EQ(g_runErrorProgram, program.get());
    EXPECT_TRUE(sink.reports.empty());
}

TEST_F(ErrorDisplay, ErrorLineWithoutMessageIsAnInternalError) {
    const auto program = Build("Forward 1");
    program->Status = Q9_ProgramStatus::CompileError;
    // The program has a single statement, so slot 5 does not exist. EXPECT_DEATH runs the call in
    // a separate process and looks for this text in its error output.
    program->ErrorLine = 5;
    EXPECT_DEATH(program->DisplayErr(), "Q9_Program::DisplayErr: ErrorLine=5");
}

} // namespace
