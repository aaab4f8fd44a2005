// Elements of lists and associative arrays: creation on first use, key and index rules, the
// names in index messages, the three scopes, ListTarget and defined().
#include "runtime/eval.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/program.h"
#include "core/var.h"
#include "runtime/calls.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"
#include "test_task.h"

#include <limits>
#include <memory>
#include <string>

using namespace q9;

namespace {

// Calls the element functions directly on parsed expressions, then inspects the tables behind
// them, so a test sees both the status and which containers a lookup created or replaced.
class ElementsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterScopeBuiltIns();
        RegisterCallBuiltIns();
    }

    // Keys are given in lower case, the form script names are stored under: what Store("L[3]")
    // creates is found as Local("l").
    void SetLocal(const char *key, Q9_Var *cell) { t.task->Locals->Set(key, cell, true, true); }
    Q9_Var *Local(const char *key) { return t.task->Locals->Find(key); }

    // StoreElement() takes the cell over whether or not the store succeeds, so callers must not
    // delete it or use it after a failure.
    bool Store(const std::string &element, Q9_Var *cell) {
        auto node = t.Parse(element);
        return StoreElement(node.get(), cell);
    }
    // A missing element is no failure: without create the result is true with a null cell. False
    // means that an error stopped the lookup.
    bool Find(const std::string &element, bool create, Q9_Var *&cell) {
        auto node = t.Parse(element);
        return FindElement(node.get(), create, cell);
    }
    // Returns the kind of the result: an RK_ value kind on success, otherwise an ES_ status or
    // RK_PENDING. Tree and value are members so that a test can still read value after the call.
    int Eval(const std::string &text) {
        tree = t.Parse(text);
        return (value = EvalExpr(tree.get())).Kind();
    }
    bool Defined(const std::string &text, double &out) {
        auto node = t.Parse(text);
        return DefinedValue(node.get(), out);
    }
    // The program object is gone when this returns, yet its functions stay callable through the
    // world's table.
    void Define(const std::string &text) {
        Q9_Program program("functions.q9", text.data(), text.size(), true, &t.world->Functions);
        ASSERT_EQ(program.Status, Q9_ProgramStatus::Ready) << program.ErrorText();
    }

    std::string Error() const { return t.task->Error.Pending ? t.task->Error.Text : "<none>"; }

    // Declared first and so destroyed last: the value and the tree are released while the task and
    // its world still exist.
    TestTask t;
    std::unique_ptr<Q9_ObjNode> tree;
    Q9_Value value;
};

TEST_F(ElementsTest, StoringPastTheEndLeavesHolesThatReadAsEmpty) {
    // L does not exist yet, so the store creates the list and extends it to index 3, giving a
    // length of 4 with holes at 0 to 2.
    ASSERT_TRUE(Store("L[3]", Q9_Var::MakeNumber(7)));
    ASSERT_EQ(Local("l")->Type, Q9T_LIST);
    EXPECT_EQ(Local("l")->List->Length(), 4);
    ASSERT_EQ(Eval("L[0]"), RK_STRING) << Error();
    EXPECT_STREQ(value.Str(), "");
    ASSERT_EQ(Eval("L[3]"), RK_NUMBER);
    EXPECT_EQ(value.Num(), 7);
    // Index 4 equals the length and is the first one outside. Unlike a hole, it is an error to
    // read.
    EXPECT_EQ(Eval("L[4]"), ES_VARLLU);
    EXPECT_EQ(Error(), Etr("varLLU"));
}

TEST_F(ElementsTest, ArrayKeys) {
    // Numbers are rounded half away from zero and written as integers; strings are exact.
    const struct {
        const char *Stored;
        const char *Read;
        // Whether both spellings reach one entry. The number 1 is stored under "1", so the string
        // "1.0" misses it, while -0.4 must be written as "0" and not "-0".
        bool Same;
    } cases[] = {
        {"A{2.5}", "A{3}", true},        {"A{2.5}", "A{\"3\"}", true},
        {"A{1.2}", "A{\"1\"}", true},    {"A{1}", "A{\"1.0\"}", false},
        {"A{\"x\"}", "A{\"X\"}", false}, {"A{-0.4}", "A{0}", true},
        {"A{-2.5}", "A{\"-3\"}", true},  {"A{\"k\"}", "A{\"k\"}", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Stored) + " / " + c.Read);
        // Each case starts without the array. Otherwise the key "3" left by the first case would
        // let the second pass even if its own store went wrong.
        t.task->Locals->Remove("a");
        ASSERT_TRUE(Store(c.Stored, Q9_Var::MakeString("v")));
        const int kind = Eval(c.Read);
        EXPECT_EQ(kind, c.Same ? int{RK_STRING} : int{ES_VARLAU});
        // The reads that miss leave an error pending, which would block the next case's
        // evaluation.
        t.task->ClearError();
    }
}

// The range is checked before rounding: -0.4 is refused although it would round to 0, whereas the
// array key -0.4 is accepted as 0. The upper bound 16777216 is itself allowed, and 16777216.5 is
// already too large.
TEST_F(ElementsTest, ListIndexRange) {
    SetLocal("mylist", Q9_Var::MakeList(new Q9_List));
    // NaN compares false with both bounds, so a check that only looks for "below 0" or "above the
    // maximum" would let it through.
    SetLocal("nan", Q9_Var::MakeNumber(std::numeric_limits<double>::quiet_NaN()));
    const struct {
        const char *Expr;
        int Kind;
    } cases[] = {
        {"MyList[16777216]", ES_VARLLU}, // in range, but not there
        {"MyList[16777216.5]", ES_LISTNI}, {"MyList[-0.4]", ES_LISTNI},
        {"MyList[nan]", ES_LISTNI},        {"MyList[-1]", ES_LISTNI},
        {"MyList[\"-1\"]", ES_LISTNI},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Expr);
        t.task->ClearError();
        // ES_LISTNI in the table only marks the expected error. EvalExpr() reports that one as
        // RK_PENDING with the list's name in the text, while ES_VARLLU comes back as the kind
        // itself.
        EXPECT_EQ(Eval(c.Expr), c.Kind == ES_LISTNI ? int{RK_PENDING} : c.Kind);
        EXPECT_EQ(Error(), c.Kind == ES_LISTNI ? Etr("listNI", "MyList") : Etr("varLLU"));
    }
    // Indices are rounded; strings are converted.
    t.task->ClearError();
    // 1.5 rounds to 2 and the string "2" converts to 2, so the store and the read meet at one
    // element.
    ASSERT_TRUE(Store("MyList[1.5]", Q9_Var::MakeNumber(2)));
    ASSERT_EQ(Eval("MyList[\"2\"]"), RK_NUMBER) << Error();
    EXPECT_EQ(value.Num(), 2);
}

// Even a failing read replaces the variable's old value: the number 5 is lost and an empty array
// takes its place. The requested entry itself is not added.
TEST_F(ElementsTest, ReadingAnElementMakesTheVariableAContainer) {
    SetLocal("a", Q9_Var::MakeNumber(5));
    EXPECT_EQ(Eval("A{1}"), ES_VARLAU);
    EXPECT_EQ(Error(), Etr("varLAU"));
    ASSERT_EQ(Local("a")->Type, Q9T_AARRAY);
    EXPECT_EQ(Local("a")->Table->NumEntries, 0);

    t.task->ClearError();
    SetLocal("l", Q9_Var::MakeString("text"));
    EXPECT_EQ(Eval("L[0]"), ES_VARLLU);
    ASSERT_EQ(Local("l")->Type, Q9T_LIST);
    EXPECT_EQ(Local("l")->List->Length(), 0);
}

// At the first level the message gives the variable's name as the script spells it. Deeper down it
// gives the kind of the container holding the one being indexed: in Arr{1}[[1]] the index applies
// to a list, but that list sits in an array, so the name is "(array)".
TEST_F(ElementsTest, BadIndicesNameTheirContainer) {
    // B has to be an array, since the cases that use it as a key or index expect the messages for
    // an array there, not for a list.
    SetLocal("b", Q9_Var::MakeAArray(new Q9_VarTable(16)));
    const struct {
        const char *Expr;
        const char *Key;
        const char *Name;
    } cases[] = {
        {"Arr{[1]}", "aaBI", "Arr"},          {"Arr{1}{[1]}", "aaBI", "(array)"},
        {"Lst[0]{[1]}", "aaBI", "(list)"},    {"Arr{B}", "aaBN", "Arr"},
        {"Lst[[1]]", "listBI", "Lst"},        {"Lst[B]", "listBA", "Lst"},
        {"Arr{1}[[1]]", "listBI", "(array)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Expr);
        t.task->ClearError();
        t.task->Locals->Remove("arr");
        t.task->Locals->Remove("lst");
        EXPECT_EQ(Eval(c.Expr), RK_PENDING);
        EXPECT_EQ(Error(), Etr(c.Key, c.Name));
    }
}

TEST_F(ElementsTest, FailedLookupKeepsOnlyTheContainersItCreated) {
    // The first key resolves, so F and the array at F{1} are created before the second key, a
    // list, is refused. The inner array therefore exists but is empty.
    EXPECT_EQ(Eval("F{1}{[1]}"), RK_PENDING);
    ASSERT_EQ(Local("f")->Type, Q9T_AARRAY);
    Q9_Var *inner = Local("f")->Table->Find("1");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Type, Q9T_AARRAY);
    EXPECT_EQ(inner->Table->NumEntries, 0);

    t.task->ClearError();
    EXPECT_FALSE(Store("G{[1]}", Q9_Var::MakeNumber(1))); // the cell is freed
    EXPECT_EQ(Local("g")->Table->NumEntries, 0);
}

TEST_F(ElementsTest, NestedStoreCreatesEveryLevel) {
    ASSERT_TRUE(Store("N{\"a\"}[2]{\"k\"}", Q9_Var::MakeNumber(5)));
    ASSERT_EQ(Eval("N{\"a\"}[2]{\"k\"}"), RK_NUMBER) << Error();
    EXPECT_EQ(value.Num(), 5);
    Q9_Var *level = Local("n")->Table->Find("a");
    ASSERT_EQ(level->Type, Q9T_LIST);
    // Index 2 needs a length of 3, so the elements at 0 and 1 are holes.
    EXPECT_EQ(level->List->Length(), 3);

    Q9_Var *cell = nullptr;
    ASSERT_TRUE(Find("M[5]", true, cell));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(Local("m")->List->Length(), 6);
    ASSERT_TRUE(Find("C{\"new\"}", false, cell));
    EXPECT_EQ(cell, nullptr);
    ASSERT_TRUE(Find("C{\"new\"}", true, cell));
    // The same pointer, not a copy: with create, the caller gets the cell in the table and can
    // write through it.
    EXPECT_EQ(Local("c")->Table->Find("new"), cell);
}

TEST_F(ElementsTest, KeyThatReassignsTheContainer) {
    // The call frees the array reached so far; the lookup starts again from the variable.
    Define("Function wreck()\n  W = 0\n  Return 1\n");
    ASSERT_TRUE(Store("W{1}{1}", Q9_Var::MakeString("deep")));
    // W{1} has been reached when wreck() sets W to 0. The restart turns W into a new, empty array
    // and looks up the key 1 already computed; calling wreck() again on each restart would never
    // finish.
    EXPECT_EQ(Eval("W{1}{wreck()}"), ES_VARLAU);
    EXPECT_EQ(Local("w")->Type, Q9T_AARRAY);

    t.task->ClearError();
    ASSERT_TRUE(Store("W{1}{wreck()}", Q9_Var::MakeString("again")));
    // The store had to rebuild both levels after wreck(), so "again" is found where "deep" was
    // freed.
    ASSERT_EQ(Eval("W{1}{1}"), RK_STRING) << Error();
    EXPECT_STREQ(value.Str(), "again");

    // An element access in the key turns the variable into a list and back.
    ASSERT_EQ(Eval("W{1}{defined(W[0])}"), ES_VARLAU);
    // Evaluating defined(W[0]) turns W into an empty list and yields 0. The outer lookup then
    // makes W an array again, in which the key 0 is missing.
    EXPECT_EQ(Local("w")->Type, Q9T_AARRAY);
}

TEST_F(ElementsTest, CommonAndGlobalElements) {
    ASSERT_TRUE(Store(":CA{1}", Q9_Var::MakeString("v")));
    ASSERT_TRUE(Store("::ElementsTest_G[2]", Q9_Var::MakeNumber(9)));
    // Each access takes its scope's lock and must give it back, so both depths are 0 between
    // calls.
    EXPECT_EQ(t.task->CommonLockDepth, 0);
    EXPECT_EQ(t.task->GlobalLockDepth, 0);
    ASSERT_EQ(t.world->Common.Find("ca")->Type, Q9T_AARRAY);
    ASSERT_EQ(GlobalTable().Find("elementstest_g")->List->Length(), 3);

    // Without the lock held by the caller, another task could change the cell right after the
    // read, so the string is returned as an owned copy. Under the lock it can be borrowed.
    EXPECT_EQ(Eval(":ca{1}"), RK_STRING_OWNED);
    {
        CommonScopeLock lock(t.task.get());
        EXPECT_EQ(Eval(":ca{1}"), RK_STRING);
        // The borrowed string has to be dropped before the lock is released at the end of this
        // block.
        value.Reset();
    }
    ASSERT_EQ(Eval("::elementstest_g[2]"), RK_NUMBER);
    EXPECT_EQ(value.Num(), 9);

    const struct {
        const char *Expr;
        int Status;
        const char *Key;
    } missing[] = {
        {":CA{2}", ES_VARCAU, "varCAU"},
        {"::ElementsTest_G[3]", ES_VARGLU, "varGLU"},
        {":CL[0]", ES_VARCLU, "varCLU"},
        {"::ElementsTest_GA{1}", ES_VARGAU, "varGAU"},
    };
    for (const auto &m : missing) {
        t.task->ClearError();
        EXPECT_EQ(Eval(m.Expr), m.Status) << m.Expr;
        EXPECT_EQ(Error(), Etr(m.Key));
    }
    // The global table does not belong to this test's world, so entries left here would reach
    // later tests. The second name was created merely by the failed read above.
    GlobalTable().Remove("elementstest_g");
    GlobalTable().Remove("elementstest_ga");
}

TEST_F(ElementsTest, DefinedValue) {
    SetLocal("known", Q9_Var::MakeNumber(1));
    t.world->Common.Set("cx", Q9_Var::MakeNumber(1), true, true);
    ASSERT_TRUE(Store("E{1}", Q9_Var::MakeNumber(1)));
    const struct {
        const char *Expr;
        double Value;
    } cases[] = {
        {"Known", 1}, {"Unknown", 0}, {":CX", 1},  {"::ElementsTest_None", 0},
        {"E{1}", 1},  {"E{2}", 0},    {"D{1}", 0}, {":CD[3]", 0},
    };
    for (const auto &c : cases) {
        // Neither 0 nor 1, so an answer that was not written is noticed.
        double out = -1;
        EXPECT_TRUE(Defined(c.Expr, out)) << c.Expr << " " << Error();
        EXPECT_EQ(out, c.Value) << c.Expr;
    }
    // The missing element's variable is now an empty array.
    ASSERT_EQ(Local("d")->Type, Q9T_AARRAY);
    EXPECT_EQ(Local("d")->Table->NumEntries, 0);

    // Only a variable or an element can be asked about. "Known + 1" is refused although Known
    // exists.
    for (const char *bad : {"1+2", "\"s\"", "[1]", "Known + 1"}) {
        t.task->ClearError();
        double out = 0;
        EXPECT_FALSE(Defined(bad, out)) << bad;
        EXPECT_EQ(Error(), Etr("definedA"));
    }
    // The index is evaluated.
    t.task->ClearError();
    double out = 0;
    // An undefined variable inside the index is an error of its own and does not count as the
    // answer 0.
    EXPECT_FALSE(Defined("E{NoIndex}", out));
    EXPECT_EQ(Error(), Etr("varLU", "NoIndex"));

    // Through the built-in.
    t.task->ClearError();
    // The first two operands succeed; the error of the third makes the whole concatenation fail.
    ASSERT_EQ(Eval("defined(Known) . defined(Unknown) . defined(1+2)"), RK_PENDING);
    EXPECT_EQ(Error(), Etr("definedA"));
    t.task->ClearError();
    ASSERT_EQ(Eval("defined(Known) . defined(Unknown)"), RK_STRING_OWNED) << Error();
    EXPECT_STREQ(value.Str(), "10");
}

TEST_F(ElementsTest, ListTarget) {
    SetLocal("l", Q9_Var::MakeList(new Q9_List));
    SetLocal("s", Q9_Var::MakeString("text"));
    Q9_List *list = nullptr;
    // Starts as true so that the first check shows the call really wrote it. When it is true after
    // a successful call, the caller must delete the list.
    bool owned = true;

    auto target = [&](const char *text, bool create) {
        tree = t.Parse(text);
        return ListTarget(tree.get(), create, list, owned);
    };

    ASSERT_TRUE(target("L", false));
    EXPECT_FALSE(owned);
    EXPECT_EQ(list, Local("l")->List);

    ASSERT_TRUE(target("[1, 2]", false));
    EXPECT_TRUE(owned);
    EXPECT_EQ(list->Length(), 2);
    delete list;

    // A value that is not a list only answers false, without an error. An undefined variable,
    // next, also leaves an error pending.
    EXPECT_FALSE(target("S", false));
    EXPECT_FALSE(t.task->Error.Pending);
    EXPECT_FALSE(target("Undef", false));
    EXPECT_EQ(Error(), Etr("varLU", "Undef"));
    // L was accepted above; it fails here only because the error from Undef has deliberately not
    // been cleared.
    EXPECT_FALSE(target("L", false)) << "nothing is evaluated while an error is pending";
    t.task->ClearError();

    // With create: the error is forgotten and the target becomes an empty list.
    for (const char *text : {"Undef", "S", "P{1}"}) {
        SCOPED_TRACE(text);
        // The string in S is discarded for an empty list, and for P{1} both the array P and its
        // element are created.
        ASSERT_TRUE(target(text, true));
        EXPECT_FALSE(owned);
        EXPECT_FALSE(t.task->Error.Pending);
        EXPECT_EQ(list->Length(), 0);
    }
    EXPECT_EQ(Local("undef")->Type, Q9T_LIST);
    EXPECT_EQ(Local("s")->Type, Q9T_LIST);
    EXPECT_EQ(Local("p")->Table->Find("1")->List, list);
    // The result of a sum has no variable or element behind it that could be turned into a list.
    EXPECT_FALSE(target("1 + 2", true));

    // A common list is borrowed only by a caller that holds the common lock.
    t.world->Common.Set("cl", Q9_Var::MakeList(new Q9_List), true, true);
    // Without the lock the caller gets its own copy to delete, because another task could change
    // the shared list meanwhile.
    ASSERT_TRUE(target(":CL", false));
    EXPECT_TRUE(owned);
    delete list;
    {
        // Holding the lock for the node kind NK_CNAME makes the same call return the list in the
        // table, which must not be deleted or used after this block.
        NodeScopeLock lock(t.task.get(), NK_CNAME);
        ASSERT_TRUE(target(":CL", false));
        EXPECT_FALSE(owned);
        EXPECT_EQ(list, t.world->Common.Find("cl")->List);
        ASSERT_TRUE(target(":NewList", true));
        EXPECT_EQ(list, t.world->Common.Find("newlist")->List);
    }
    EXPECT_EQ(t.task->CommonLockDepth, 0);
}

} // namespace
