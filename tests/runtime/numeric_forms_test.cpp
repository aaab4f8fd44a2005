// Functions that only compute with numbers run in a form of their own, with their parameters
// in a frame of their own. Random programs of such functions are run next to twins that differ
// only by a first statement that keeps them on the general path: both must give the same
// results, and every call must leave the task's call state as it found it.
#include "core/program.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/calls.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "test_task.h"

using namespace q9;

namespace {

// Writes a program of a few functions of three parameters (d, a, b) that call each other with
// d - 1, so that every recursion ends. '@' stands for the family letter of the functions: the
// same text gives the functions f0, f1, ... and their twins g0, g1, ...
class ProgramMaker {
public:
    explicit ProgramMaker(unsigned seed) : random(seed) {}

    std::string Functions() {
        functions = Pick(1, 4);
        std::string text;
        for (int i = 0; i < functions; ++i) {
            text += "Function @" + std::to_string(i) + "(d, a, b)\n";
            text += "#"; // the twin's first statement goes here
            text += "  If d < 1\n    Return " + Expression(2, false) + "\n";
            text += Block(1, 2);
            if (Chance(90)) text += "  Return " + Expression(3, true) + "\n";
            text += "\n";
        }
        return text;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool Chance(int percent) { return Pick(1, 100) <= percent; }
    template <size_t N> const char *OneOf(const char *const (&choices)[N]) {
        return choices[Pick(0, static_cast<int>(N) - 1)];
    }

    std::string Leaf() {
        static const char *const kLeaves[] = {"a",   "b", "d",  "0",    "1",    "2", "0.5", "-1",
                                              "2.5", "3", "10", "0.25", "-0.5", "a", "b"};
        return OneOf(kLeaves);
    }

    std::string Expression(int depth, bool calls) {
        const int kind = Pick(1, 100);
        if (depth <= 0 || kind <= 30) return Leaf();
        if (kind <= 40)
            return std::string(Chance(50) ? "-" : "!") + "(" + Expression(depth - 1, calls) + ")";
        if (calls && kind <= 55)
            return "@" + std::to_string(Pick(0, functions - 1)) + "(d - 1, " +
                   Expression(depth - 1, false) + ", " + Expression(depth - 1, false) + ")";
        static const char *const kOperators[] = {"+", "-",  "*",  "+", "-",  "*", "/",
                                                 "%", "==", "!=", "<", "<=", ">", ">="};
        const std::string op = OneOf(kOperators);
        if (op == "/" || op == "%") { // by constants only: a division by zero ends the run
            static const char *const kDivisors[] = {"2", "3", "2.5", "-1", "7"};
            return "(" + Expression(depth - 1, calls) + " " + op + " " + OneOf(kDivisors) + ")";
        }
        return "(" + Expression(depth - 1, calls) + " " + op + " " + Expression(depth - 1, calls) +
               ")";
    }

    std::string Block(int indent, int depth) {
        const std::string pad(static_cast<size_t>(indent) * 2, ' ');
        std::string text;
        for (int n = Pick(1, 3); n > 0; --n) {
            const int kind = Pick(1, 100);
            if (kind <= 30 && depth > 0) {
                text += pad + "If " + Expression(2, true) + "\n" + Block(indent + 1, depth - 1);
                for (int k = Pick(0, 2); k > 0; --k)
                    text +=
                        pad + "ElsIf " + Expression(2, true) + "\n" + Block(indent + 1, depth - 1);
                if (Chance(50)) text += pad + "Else\n" + Block(indent + 1, depth - 1);
            } else if (kind <= 50) {
                text += pad + (Chance(50) ? "a" : "b") + " = " + Expression(2, true) + "\n";
            } else {
                text += pad + "Return " + Expression(3, true) + "\n";
            }
        }
        return text;
    }

    std::mt19937 random;
    int functions = 1;
};

std::string Family(std::string text, char letter, const char *firstStatement) {
    for (char &c : text)
        if (c == '@') c = letter;
    std::string out;
    for (char c : text)
        out += c == '#' ? std::string(firstStatement) : std::string(1, c);
    return out;
}

std::string Show(const Q9_Var *value) {
    if (!value) return "<undefined>";
    if (value->Type == Q9T_NUMBER) return NumToArg(value->Num);
    if (value->Type == Q9T_STRING) return value->Str;
    return "<other>";
}

TEST(NumericFormsTest, RandomFunctionsGiveWhatTheGeneralPathGives) {
    RegisterCallBuiltIns();
    for (unsigned seed = 1; seed <= 300; ++seed) {
        const std::string functions = ProgramMaker(seed).Functions();
        // An assignment of a variable of the task keeps the twins on the general path.
        std::string text = Family(functions, 'f', "") + Family(functions, 'g', "  z = 0\n");
        text +=
            "r = \"\"\ns = \"\"\nRepeat 3\n"; // a call site runs the quick way from its second call
        for (const char *arguments : {"1, 2", "0, 0", "2.5, -1", "7, 3", "-0.5, 0.5"}) {
            text += "  r = r . f0(4, " + std::string(arguments) + ") . \",\"\n";
            text += "  s = s . g0(4, " + std::string(arguments) + ") . \",\"\n";
        }
        TestTask t;
        Q9_Program program("forms.Q9", text.data(), text.size(), true, &t.world->Functions);
        ASSERT_EQ(program.Status, Q9_ProgramStatus::Ready) << program.ErrorText() << "\n" << text;
        program.Run(0);
        ASSERT_FALSE(t.task->Error.Pending) << t.task->Error.Text << "\n" << text;
        EXPECT_EQ(Show(t.task->Locals->Find("r")), Show(t.task->Locals->Find("s"))) << text;
        EXPECT_EQ(t.task->CallDepth, 0);
        EXPECT_EQ(t.task->BindHead, nullptr);
        EXPECT_EQ(t.task->Locals->Find("a"), nullptr) << text; // parameters are unbound again
    }
}

} // namespace
