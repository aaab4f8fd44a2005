// The list and variable built-ins: listlen, hi, push, pop, shift, sublist, tail, indices, type
// and d, their errors, shared lists changed under the common lock, and cells held by *X
// parameters.
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/builtins.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <gtest/gtest.h>

#include "test_task.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace q9;

namespace {

// A task with a program already run, for evaluating built-in calls afterwards.
class Session {
public:
    // An empty setup leaves program null, and the session is then just a task without variables of
    // its own.
    explicit Session(const std::string &setup = "") {
        if (setup.empty()) return;
        program = std::make_unique<Q9_Program>("setup.Q9", setup.data(), setup.size(), true,
                                               &t.world->Functions);
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed setup is
        // recorded here and the test goes on.
        EXPECT_EQ(program->Status, Q9_ProgramStatus::Ready) << program->ErrorText();
        // Running the setup leaves its variables in the task and its world, where later Eval()
        // calls find them.
        program->Run(0);
        // An error left over from the setup could otherwise be mistaken for one raised by the call
        // under test.
        EXPECT_FALSE(t.task->Error.Pending) << setup << ": " << t.task->Error.Text;
    }

    // The value's display form, or "error: " and the pending error's text.
    std::string Eval(const std::string &text) {
        // Declared before the value so that the tree is still there when the value is destroyed.
        auto node = t.Parse(text);
        Q9_Value value;
        value = EvalExpr(node.get());
        // The display form puts strings in quotes, so the text "3" and the number 3 cannot be
        // confused in an expected result.
        if (value.Ok()) return Show(value);
        return "error: " + (t.task->Error.Pending ? t.task->Error.Text : std::string("<none>"));
    }

    TestTask t;
    // Declared after t, so the program is destroyed while the world whose function table it was
    // given still exists.
    std::unique_ptr<Q9_Program> program;
};

// Builds the expected text in the form Eval() gives a failure; it evaluates nothing. Without an
// argument the message is taken as it stands, with no formatting.
std::string ErrorOf(const char *key, const char *arg = nullptr) {
    return "error: " + (arg ? FormatMsg(MSG_ETR, key, arg) : std::string(GetMsg(MSG_ETR, key)));
}

// A row needs either Result or ErrorKey, and After needs AfterResult, because the comparison would
// otherwise read a null pointer. Setup and Call must not be null; an empty Setup means none. The
// designated initializers have to follow the order of these fields.
struct Case {
    const char *Setup;
    const char *Call;
    const char *Result = nullptr; // display form; none when an error is expected
    const char *ErrorKey = nullptr;
    const char *ErrorArg = nullptr;
    const char *After = nullptr; // evaluated after the call, when given
    const char *AfterResult = nullptr;
};

// A new session for each row keeps variables, element changes and errors of one row out of the
// next.
void RunCases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        // The rows share one EXPECT line, so the trace is what tells which setup and call failed.
        SCOPED_TRACE(std::string(c.Setup) + " | " + c.Call);
        Session s(c.Setup);
        const std::string expected = c.Result ? c.Result : ErrorOf(c.ErrorKey, c.ErrorArg);
        EXPECT_EQ(s.Eval(c.Call), expected);
        if (c.After) {
            // A call that was expected to fail leaves its error pending; it must be gone before
            // the follow-up looks at the variables.
            s.t.task->ClearError();
            EXPECT_EQ(s.Eval(c.After), c.AfterResult);
        }
    }
}

// Holds no task, since the tests make their own Session objects; the fixture is there for the one
// registration.
class BuiltinsListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAllBuiltIns(); }
};

TEST_F(BuiltinsListTest, LengthOfLists) {
    // hi gives the last index, which is the length less one and therefore -1 for an empty list.
    // Holes count: assigning L[4] alone makes a list of length 5. Both functions share one error
    // argument, so the message does not tell which was called.
    RunCases({
        {.Setup = "L = [1, 2, 3]", .Call = "listlen(L)", .Result = "3"},
        {.Setup = "L = [1, 2, 3]", .Call = "hi(L)", .Result = "2"},
        {.Setup = "L = []", .Call = "hi(L)", .Result = "-1"},
        {.Setup = "L[4] = 1", .Call = "listlen(L)", .Result = "5"},
        {.Setup = "", .Call = "listlen([7, 8])", .Result = "2"},
        {.Setup = "N = 5", .Call = "listlen(N)", .ErrorKey = "79", .ErrorArg = "hi or listlen"},
        {.Setup = "", .Call = "hi(1 + 2)", .ErrorKey = "79", .ErrorArg = "hi or listlen"},
        // An error of the evaluation is the one reported.
        {.Setup = "", .Call = "listlen(Q)", .ErrorKey = "varLU", .ErrorArg = "Q"},
    });
}

TEST_F(BuiltinsListTest, PushAppendsAndCreatesItsTarget) {
    // push gives an empty string and works through its target. An undefined variable or array
    // element becomes a list, and a number is replaced: N = 5 ends as [1], without the 5. A list
    // literal and an expression that is no list fail with different messages. When the value
    // cannot be evaluated, the list stays as it was.
    RunCases({
        {.Setup = "L = [1]",
         .Call = "push(L, \"b\")",
         .Result = "\"\"",
         .After = "L",
         .AfterResult = "[1, \"b\"]"},
        {.Setup = "", .Call = "push(P, 7)", .Result = "\"\"", .After = "P", .AfterResult = "[7]"},
        {.Setup = "N = 5",
         .Call = "push(N, 1)",
         .Result = "\"\"",
         .After = "N",
         .AfterResult = "[1]"},
        {.Setup = "A{1} = 0",
         .Call = "push(A{\"k\"}, 1)",
         .Result = "\"\"",
         .After = "A{\"k\"}",
         .AfterResult = "[1]"},
        {.Setup = "", .Call = "push(:C, 2)", .Result = "\"\"", .After = ":C", .AfterResult = "[2]"},
        // The value is a copy: the list pushed onto itself holds its old state.
        {.Setup = "L = [1]",
         .Call = "push(L, L)",
         .Result = "\"\"",
         .After = "L",
         .AfterResult = "[1, [1]]"},
        {.Setup = "", .Call = "push([1], 2)", .ErrorKey = "ltrlL", .ErrorArg = "push"},
        {.Setup = "", .Call = "push(1 + 2, 2)", .ErrorKey = "79", .ErrorArg = "push"},
        {.Setup = "L = [1]",
         .Call = "push(L, Q)",
         .ErrorKey = "varLU",
         .ErrorArg = "Q",
         .After = "L",
         .AfterResult = "[1]"},
    });
}

TEST_F(BuiltinsListTest, PopAndShiftRemoveFromTheEnds) {
    // Unlike push, pop and shift do not turn a number or string into a list. Emptiness is reported
    // ahead of the complaint about a literal: pop([]) gives "emptyL" but pop([1]) gives "ltrlL",
    // and a joined list such as [1] . [2] counts as a literal too. A hole comes out as an empty
    // string: L[2] = 5 makes three elements, and shift leaves the second hole and the 5.
    RunCases({
        {.Setup = "L = [1, \"b\"]",
         .Call = "pop(L)",
         .Result = "\"b\"",
         .After = "L",
         .AfterResult = "[1]"},
        {.Setup = "L = [[1, 2], 3]",
         .Call = "shift(L)",
         .Result = "[1, 2]",
         .After = "L",
         .AfterResult = "[3]"},
        {.Setup = "L[2] = 5",
         .Call = "shift(L)",
         .Result = "\"\"",
         .After = "L",
         .AfterResult = "[\"\", 5]"},
        {.Setup = "A{1} = 1\nL = [A]", .Call = "pop(L)", .Result = "array of 1"},
        {.Setup = "L = []", .Call = "pop(L)", .ErrorKey = "emptyL", .ErrorArg = "pop"},
        {.Setup = "L = []", .Call = "shift(L)", .ErrorKey = "emptyL", .ErrorArg = "shift"},
        {.Setup = "", .Call = "pop([])", .ErrorKey = "emptyL", .ErrorArg = "pop"},
        {.Setup = "", .Call = "pop([1])", .ErrorKey = "ltrlL", .ErrorArg = "pop"},
        {.Setup = "", .Call = "shift([1] . [2])", .ErrorKey = "ltrlL", .ErrorArg = "shift"},
        {.Setup = "N = 1", .Call = "pop(N)", .ErrorKey = "79", .ErrorArg = "pop"},
        {.Setup = "S = \"x\"", .Call = "shift(S)", .ErrorKey = "79", .ErrorArg = "shift"},
    });
}

TEST_F(BuiltinsListTest, SublistAndTailCopyARange) {
    const char *five = "L = [0, 1, 2, 3, 4]";
    // The arguments are a start index and a count, both cut to integers: 1.9 and 2.9 mean start 1
    // and count 2, where rounding would give [2, 3, 4]. A count past the end is shortened, and a
    // start at the end gives an empty list. A negative start is not moved up to 0; it gives an
    // empty list as well.
    RunCases({
        {.Setup = five,
         .Call = "sublist(L, 1, 2)",
         .Result = "[1, 2]",
         .After = "L",
         .AfterResult = "[0, 1, 2, 3, 4]"},
        {.Setup = five, .Call = "sublist(L, 1.9, 2.9)", .Result = "[1, 2]"},
        {.Setup = five, .Call = "sublist(L, 3, 100)", .Result = "[3, 4]"},
        {.Setup = five, .Call = "sublist(L, 4, 1)", .Result = "[4]"},
        {.Setup = five, .Call = "sublist(L, 5, 1)", .Result = "[]"},
        {.Setup = five, .Call = "sublist(L, -1, 3)", .Result = "[]"},
        {.Setup = five, .Call = "sublist(L, 0, -1)", .Result = "[]"},
        {.Setup = five, .Call = "sublist(L, 0, 0)", .Result = "[]"},
        {.Setup = "", .Call = "sublist([1, [2]], 1, 1)", .Result = "[[2]]"},
        {.Setup = "N = 1", .Call = "sublist(N, 0, 1)", .ErrorKey = "79", .ErrorArg = "sublist"},
        {.Setup = five,
         .Call = "tail(L)",
         .Result = "[1, 2, 3, 4]",
         .After = "L",
         .AfterResult = "[0, 1, 2, 3, 4]"},
        {.Setup = "L = []", .Call = "tail(L)", .Result = "[]"},
        {.Setup = "N = 1", .Call = "tail(N)", .ErrorKey = "79", .ErrorArg = "tail"},
    });
}

TEST_F(BuiltinsListTest, IndicesListTheKeysInByteOrder) {
    // Keys come back as strings, so the index 10 is listed as "10". Byte order puts digits before
    // capitals and capitals before small letters, whatever the order of insertion.
    RunCases({
        {.Setup = "A{\"b\"} = 1\nA{\"a\"} = 2\nA{10} = 3\nA{\"B\"} = 4",
         .Call = "indices(A)",
         .Result = "[\"10\", \"B\", \"a\", \"b\"]"},
        {.Setup = ":A{\"x\"} = 1", .Call = "indices(:A)", .Result = "[\"x\"]"},
        {.Setup = "A{1} = 1\nB = A", .Call = "indices(B)", .Result = "[\"1\"]"},
        {.Setup = "L = [1]", .Call = "indices(L)", .ErrorKey = "80", .ErrorArg = "indexes"},
        {.Setup = "", .Call = "indices(Q)", .ErrorKey = "varLU", .ErrorArg = "Q"},
    });
}

TEST_F(BuiltinsListTest, TypeLooksUpWithoutEvaluating) {
    const char *vars = "N = 1\nS = \"x\"\nA{1} = 1\nL = [1, \"a\"]\n:C = [1]\n::G9type = 2";
    // An undefined variable or an index past the end gives "?" and no error, but a negative index
    // still fails. The argument has to be a variable or an element: type("N") is refused, as a
    // string is not taken for a name.
    RunCases({
        {.Setup = vars, .Call = "type(N)", .Result = "\"N\""},
        {.Setup = vars, .Call = "type(S)", .Result = "\"S\""},
        {.Setup = vars, .Call = "type(A)", .Result = "\"A\""},
        {.Setup = vars, .Call = "type(L)", .Result = "\"L\""},
        {.Setup = vars, .Call = "type(L[1])", .Result = "\"S\""},
        {.Setup = vars, .Call = "type(A{1})", .Result = "\"N\""},
        {.Setup = vars, .Call = "type(:C)", .Result = "\"L\""},
        {.Setup = vars, .Call = "type(:C[0])", .Result = "\"N\""},
        {.Setup = vars, .Call = "type(::G9type)", .Result = "\"N\""},
        {.Setup = vars, .Call = "type(U)", .Result = "\"?\""},
        {.Setup = vars, .Call = "type(:U)", .Result = "\"?\""},
        {.Setup = vars, .Call = "type(L[7])", .Result = "\"?\""},
        // Reading an element turns a variable that is no container into one.
        {.Setup = vars,
         .Call = "type(N{1})",
         .Result = "\"?\"",
         .After = "type(N)",
         .AfterResult = "\"A\""},
        {.Setup = vars, .Call = "type(1 + 2)", .ErrorKey = "typeA"},
        {.Setup = vars, .Call = "type(\"N\")", .ErrorKey = "typeA"},
        {.Setup = vars, .Call = "type(L[-1])", .ErrorKey = "listNI", .ErrorArg = "L"},
    });
}

TEST_F(BuiltinsListTest, DefaultReplacesAFailureAndForgetsItsError) {
    // The second argument matters only if the first fails, so d(1, U) gives 1 although U is
    // undefined. When both fail, the error reported is that of the second, V and not U.
    RunCases({
        {.Setup = "", .Call = "d(U, 2)", .Result = "2"},
        {.Setup = "Z = 0", .Call = "d(1 / Z, \"none\")", .Result = "\"none\""},
        {.Setup = "L = [1]", .Call = "d(L, 2)", .Result = "[1]"},
        {.Setup = "", .Call = "d(1, U)", .Result = "1"},
        {.Setup = "", .Call = "d(U, V)", .ErrorKey = "varLU", .ErrorArg = "V"},
    });
    // RunCases() does not show the error record, so this session checks directly that the pending
    // mark, the text and the statement are all reset.
    Session s;
    EXPECT_EQ(s.Eval("d(U, 2)"), "2");
    EXPECT_FALSE(s.t.task->Error.Pending);
    EXPECT_TRUE(s.t.task->Error.Text.empty());
    EXPECT_EQ(s.t.task->Error.Statement, nullptr);
}

TEST_F(BuiltinsListTest, DefaultDoesNotSwallowAHalt) {
    Session s("Function quit()\n  Halt \"bye\"\n");
    // "error: " with nothing after it means an error is pending with an empty text; a swallowed
    // Halt would give "1" here.
    EXPECT_EQ(s.Eval("d(quit(), 1)"), "error: ");
    EXPECT_TRUE(s.t.task->Error.Pending);
    EXPECT_EQ(s.t.task->Error.HaltKind, HALT_STATEMENT);
}

// The removed cell is bound to the function's *x: x keeps its value after the pop, and the
// value popped is a copy of it.
TEST_F(BuiltinsListTest, PopOfACellHeldByAnIndirectParameter) {
    // The results go into common variables because x is gone once take() returns. The pop comes
    // before x is read, so x is read after its cell has left the list.
    Session s("Function take(*x)\n"
              "  :popped = pop(L)\n"
              "  :inside = x\n"
              "L = [1, \"keep\"]\n"
              "take(L[1])\n");
    EXPECT_EQ(s.Eval(":popped"), "\"keep\"");
    EXPECT_EQ(s.Eval(":inside"), "\"keep\"");
    EXPECT_EQ(s.Eval("L"), "[1]");
}

// push on a common list holds the common lock around the lookup and the append, so pushes of
// several tasks are never lost.
TEST_F(BuiltinsListTest, PushesOfSeveralTasksOnACommonList) {
    constexpr int kTasks = 3;
    constexpr int kPushes = 200;
    // The list must exist in the shared world before the threads start; they all append to this
    // one.
    Session s(":L = []");
    std::vector<std::thread> threads;
    for (int i = 0; i < kTasks; ++i) {
        // i is captured by value because the loop changes it while threads run. s can be captured
        // by reference, as the threads are joined before it goes out of scope.
        threads.emplace_back([&s, i] {
            // Each thread has a task of its own on the same world, so :L names the same list for
            // all of them while errors and locals stay apart.
            TaskContext task(s.t.world.get(), "pusher" + std::to_string(i), nullptr, nullptr);
            // EvalExpr() is not passed a task, so the thread's current task has to be set before
            // the first evaluation.
            SetCurrentTask(&task);
            // The tree belongs to the thread as well, so the common list is what the threads
            // contend for, not a parsed expression.
            Q9_ObjNode node;
            const std::string text = "push(:L, " + std::to_string(i) + ")";
            Q9_ParseError error;
            // A parse failure needs no check of its own: that thread would push nothing and the
            // final length would be 200 short.
            if (node.ParseString(text.data(), text.size(), error)) {
                for (int n = 0; n < kPushes; ++n) {
                    Q9_Value value;
                    value = EvalExpr(&node);
                }
            }
            // The task is destroyed when the lambda ends, so the thread must stop pointing to it
            // first.
            SetCurrentTask(nullptr);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // Read after the joins, so the length is final: 3 tasks with 200 pushes give 600, and one lost
    // append would make it smaller.
    EXPECT_EQ(s.Eval("listlen(:L)"), std::to_string(kTasks * kPushes));
}

} // namespace
