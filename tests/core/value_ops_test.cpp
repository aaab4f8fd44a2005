/*
 * Pins down how values turn into text, numbers and truth values, and what the operators make of
 * them. The conversion tests compare with fixed results or with the C library's own formatting,
 * down to signed zeros and infinities. The operator tests build operands from small table entries,
 * run them through ApplyBinaryOperator or ApplyUnaryOperator and judge the result in ExpectResult.
 * Each binary case runs twice, once through the general operator and once through the evaluator's
 * shortcuts, so a changed rule must be changed in both places. The locale test changes
 * process-wide state and has to restore it.
 */
#include "core/node_kinds.h"
#include "core/value_ops.h"
#include "core/var.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace q9;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Five digits are kept after rounding, and the exponent form starts when the rounded number needs
// more than five digits before the point. So 99999.5 first becomes 100000 and is then written
// 1e+05, and 123456 becomes 1.2346e+05.
TEST(NumberText, DisplayFormHasFiveSignificantDigits) {
    const std::pair<double, const char *> cases[] = {
        {1.0 / 3, "0.33333"},
        {7, "7"},
        {-0.5, "-0.5"},
        {123456, "1.2346e+05"},
        {99999.5, "1e+05"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e20, "1e+20"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {4.9e-324, "4.9407e-324"},
    };
    for (const auto &[n, text] : cases)
        EXPECT_EQ(NumToDisplay(n), text) << text;
}

// The argument form writes the binary value in full instead of the shortest text that reads back
// the same. It stops at 94 significant digits, which is why 1e100, with its 101 digits, appears in
// exponent form.
TEST(NumberText, ArgumentFormIsTheExactDecimalValue) {
    const std::pair<double, const char *> cases[] = {
        {0.1, "0.1000000000000000055511151231257827021181583404541015625"},
        {2, "2"},
        {1e20, "100000000000000000000"},
        {99999.5, "99999.5"},
        {1e100, "1.000000000000000015902891109759918046836080856394528138978132755774783877217"
                "038106081346998586e+100"},
        {4.9e-324, "4.9406564584124654417656879286822137236505980261432476442558568250067550727"
                   "02087518652998363616e-324"},
    };
    for (const auto &[n, text] : cases)
        EXPECT_EQ(NumToArg(n), text) << text;
    // The nearest double to 0.1 has 55 decimal places; with "0." in front that makes 57
    // characters.
    EXPECT_EQ(NumToArg(0.1).size(), 57u);
}

// Whole numbers take a shorter route to their text than the general conversion; every form
// must stay byte for byte what the C library's "%.5g" and "%.94g" give, at the edges of that
// route (the display form's five digits, 2^53, 2^63) and beyond it.
TEST(NumberText, FormsMatchTheCLibraryAtTheEdgesOfTheWholeNumberRoute) {
    // Up to 2^53 a double holds every whole number exactly; above it neighbours are 2 or more
    // apart. From 2^63 on the value no longer fits a signed 64-bit integer.
    const double two53 = 9007199254740992.0;
    const double two63 = 9223372036854775808.0;
    // Some entries are here for one property each: -0.0 must keep its sign in the text, 123445 and
    // 123455 lie exactly halfway between two five-digit forms, and 999995 carries over into the
    // next power of ten while 999994 does not.
    const double cases[] = {0.0,
                            -0.0,
                            1,
                            -1,
                            7,
                            999,
                            9999,
                            99999,
                            -99999,
                            100000,
                            -100000,
                            100001,
                            123456,
                            99999.5,
                            123445,
                            123455,
                            123450,
                            -123455,
                            120000,
                            999995,
                            999994,
                            -999995,
                            1000000,
                            1234567890123,
                            9999950000000000.0,
                            9999949999999998.0,
                            99999.49,
                            0.5,
                            -0.5,
                            1.0 / 3,
                            1e15,
                            1e16,
                            1e17,
                            1e22,
                            1e23,
                            two53 - 1,
                            two53,
                            two53 + 2,
                            -two53,
                            -(two53 + 2),
                            two63 - 1024,
                            -(two63 - 1024),
                            two63,
                            -two63,
                            2 * two63,
                            1e300,
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min(),
                            kInf,
                            -kInf,
                            kNaN,
                            -kNaN};
    std::vector<double> numbers(std::begin(cases), std::end(cases));
    // Every whole number around the five-digit edge and the roundings at the next ones.
    for (double n = 99990; n <= 100020; ++n)
        numbers.push_back(n);
    // Takes the powers of ten from 1e5 to 1e18. At 1e5 the first product is about 123455, a
    // halfway case for five digits, and the second about 999995, which rounds up to 1e+06. The
    // offsets move each one slightly off that point.
    for (double scale = 1e5; scale < two63; scale *= 10) {
        for (const double offset : {-1.0, 0.0, 1.0, 5.0, 15.0}) {
            numbers.push_back(scale * 1.23455 + offset);
            numbers.push_back(-(scale * 9.99995 + offset));
        }
    }
    for (const double n : numbers) {
        char display[512];
        char argument[512];
        // The C library is the reference, so nothing here depends on expected texts typed by hand.
        // This works only while the decimal point is a dot, which is why the locale test must put
        // the locale back.
        std::snprintf(display, sizeof display, "%.5g", n);
        std::snprintf(argument, sizeof argument, "%.94g", n);
        EXPECT_EQ(NumToDisplay(n), display) << argument;
        EXPECT_EQ(NumToArg(n), argument) << argument;
    }
}

// Reading takes the longest leading part that is a decimal number and ignores the rest; if there
// is none, the result is 0 and not an error. So "1e" gives 1, "0x10" gives the 0 before the x, and
// words such as "inf" or "nan" give 0.
TEST(NumberText, StringsReadTheirLeadingDecimalNumber) {
    const std::pair<const char *, double> cases[] = {
        {"3", 3},
        {" \t\n42abc", 42},
        {"-1.5e3x", -1500},
        {"+7", 7},
        {".5", 0.5},
        {"-.5e-1", -0.05},
        {"1.", 1},
        {"1.e2", 100},
        {"1e", 1},   // an incomplete exponent is not read
        {"2e+", 2},  //
        {"1-2", 1},  //
        {"", 0},     //
        {"abc", 0},  //
        {"-", 0},    //
        {".", 0},    //
        {"-.e1", 0}, //
        {"0x10", 0}, // hexadecimal is not a decimal number
        {"inf", 0},  //
        {"-infinity", 0},
        {"nan", 0},
        {"1e999", kInf},
        {"-1e999", -kInf},
        {"1e-999", 0},
        {"0.000000000000000000001e330", kInf}, // 1e309 after all
        {"1234567890123456789012345", 1234567890123456789012345.0},
    };
    for (const auto &[text, n] : cases)
        EXPECT_EQ(StrToNum(text), n) << '"' << text << '"';
    EXPECT_EQ(StrToNum(nullptr), 0);
    // Minus zero equals zero in a comparison, so the sign kept by a number too small to represent
    // has to be checked separately.
    EXPECT_TRUE(std::signbit(StrToNum("-1e-999")));
}

// The environment's framework sets the C locale from the user's settings; numbers must not
// start using a decimal comma then.
TEST(NumberText, ConversionsIgnoreTheCLocale) {
    const char *commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    // Once one locale is accepted, the short circuit keeps the others from being tried. If none
    // is, the locale is unchanged and the test can be skipped without restoring anything.
    for (const char *name : commaLocales)
        switched = switched || std::setlocale(LC_NUMERIC, name);
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(NumToDisplay(0.5), "0.5");
    EXPECT_EQ(NumToArg(2.25), "2.25");
    EXPECT_EQ(StrToNum("2.25"), 2.25);
    // The checks above are EXPECT and not ASSERT, so this line is reached even when one fails and
    // later tests get their decimal point back.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

// The fraction is dropped first, so 0.9999 and -0.9 are false. Then only 32 bits are looked at:
// 4294967296 is 2^32, whose low 32 bits are all zero, hence false, while 4294967297.5 leaves a 1
// there and is true. Infinity is true and NaN is false.
TEST(NumberTruth, TruncatesTowardZero) {
    const std::pair<double, bool> cases[] = {
        {0, false},
        {0.5, false},
        {0.9999, false},
        {-0.9, false},
        {1, true},
        {-1, true},
        {-1.5, true},
        {kInf, true},
        {-kInf, true},
        {kNaN, false},
        // Only the low 32 bits of the integer part count.
        {4294967296.0, false},
        {-4294967296.0, false},
        {4294967297.5, true},
        {8589934593.0, true},
    };
    for (const auto &[n, truth] : cases)
        EXPECT_EQ(NumTruth(n), truth) << n;
}

// Halves move away from zero on both sides, so -0.5 gives -1 where rounding to even would give 0.
// The remainder operator depends on this rule for both of its operands.
TEST(NumberTruth, RoundingGoesHalfAwayFromZero) {
    const std::pair<double, double> cases[] = {
        {2.5, 3}, {-2.5, -3}, {0.49, 0}, {-0.5, -1}, {1.5, 2}, {-2.6, -3},
    };
    for (const auto &[n, rounded] : cases)
        EXPECT_EQ(RoundHalfAway(n), rounded) << n;
}

// ---- operators ----

// An operand as a table states it; Value() makes the operator's argument.
struct Operand {
    bool IsText = false;
    double Num = 0;
    const char *Str = nullptr;
    // Makes a new value at each call, so one table row can supply arguments to several operators
    // within a test.
    Q9_Value Value() const { return IsText ? Q9_Value::OfText(Str) : Q9_Value::OfNumber(Num); }
};
Operand N(double n) {
    return {false, n, nullptr};
}
Operand S(const char *s) {
    return {true, 0, s};
}

struct Expected {
    // Says which of the fields below counts: Num for a number, Str for a text, Status for an
    // error.
    enum { Number, Text, Error } What;
    double Num = 0;
    const char *Str = nullptr;
    int Status = 0;
};
Expected Num(double n) {
    return {Expected::Number, n, nullptr};
}
Expected Text(const char *s) {
    return {Expected::Text, 0, s};
}
Expected Err(int status) {
    return {Expected::Error, 0, nullptr, status};
}

// Returns nothing so that the ASSERT checks can leave it early, before a result of the wrong kind
// is read as a number or a text.
void ExpectResult(const Q9_Value &r, const Expected &e, const std::string &what) {
    switch (e.What) {
    case Expected::Number:
        ASSERT_TRUE(r.IsNumber()) << what << ": kind " << r.Kind();
        // NaN is not equal to itself, so an expected NaN needs its own check.
        if (std::isnan(e.Num)) {
            EXPECT_TRUE(std::isnan(r.Num())) << what;
        } else {
            EXPECT_EQ(r.Num(), e.Num) << what;
            // Tells 0 from -0, which compare as equal. The remainder of -4 by 2 has to be plus
            // zero, although a remainder otherwise takes the sign of the left operand.
            EXPECT_EQ(std::signbit(r.Num()), std::signbit(e.Num)) << what;
        }
        break;
    case Expected::Text:
        // A text result must be an owned string, also when an operand is empty and the result
        // reads the same as the other one.
        ASSERT_EQ(r.Kind(), RK_STRING_OWNED) << what;
        EXPECT_STREQ(r.Str(), e.Str) << what;
        break;
    case Expected::Error:
        // An error is no separate return: it is a value whose kind is the error status itself.
        EXPECT_EQ(r.Kind(), e.Status) << what;
        break;
    }
}

struct BinaryCase {
    // Also used as the GoogleTest name of the case, so it must be unique and consist of letters
    // and digits, without blanks.
    const char *Name;
    int Kind;
    Operand Left;
    Operand Right;
    Expected Result;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const BinaryCase &c, std::ostream *out) {
    *out << c.Name;
}

class BinaryOperator : public testing::TestWithParam<BinaryCase> {};

TEST_P(BinaryOperator, FollowsTheOperatorTable) {
    const BinaryCase &c = GetParam();
    ExpectResult(ApplyBinaryOperator(c.Kind, c.Left.Value(), c.Right.Value()), c.Result, c.Name);
}

// The evaluator's shortcuts (two numbers; one concatenation buffer) give what the table gives,
// or decline where only the general path answers.
TEST_P(BinaryOperator, ShortcutsAgreeWithTheOperatorTable) {
    const BinaryCase &c = GetParam();
    const Q9_Value general = ApplyBinaryOperator(c.Kind, c.Left.Value(), c.Right.Value());
    if (c.Kind == NK_CONCAT) {
        // The returned buffer belongs to the caller and has to be released with Q9_StrFree.
        char *text = ConcatenateOperands(c.Left.Value(), c.Right.Value());
        EXPECT_STREQ(text, general.Str()) << c.Name;
        Q9_StrFree(text);
        // "x = x . y" done in place on the left operand's text gives the same text.
        char *appended = ConcatenateOperands(c.Left.Value(), Q9_Value::OfText(""));
        AppendOperandText(appended, c.Right.Value());
        EXPECT_STREQ(appended, general.Str()) << c.Name;
        Q9_StrFree(appended);
        return;
    }
    // The numeric shortcut takes two plain numbers, so rows with a text operand have nothing to
    // compare here.
    if (c.Left.IsText || c.Right.IsText) return;
    double result = 0;
    // A false return means that the shortcut declines. It may do so only where the general
    // operator reports an error, for example on division by zero; declining a valid sum would fail
    // here.
    if (!ApplyNumericOperator(c.Kind, c.Left.Num, c.Right.Num, result)) {
        EXPECT_FALSE(general.Ok()) << c.Name;
        return;
    }
    // Compared with the table and not with the general result. If the shortcut returned a number
    // where the row expects an error, the kind would differ and the check would fail.
    ExpectResult(Q9_Value::OfNumber(result), c.Result, c.Name);
}

// For 7 and -2.6 the divisor is rounded to -3, and 7 - 2 * 3 leaves 1 with the sign of the 7. A
// divisor of 0.4 rounds to 0 and is an error, whereas 0.5 rounds to 1. With a NaN operand the rows
// want 1 for EQ, LT and LE and 0 for NE, GT and GE; the plain C++ operators would give the
// opposite for the first four of these, so they cannot simply replace the present comparison.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryOperator,
    testing::Values(
        // Arithmetic converts strings; a string without a number counts as 0.
        BinaryCase{"StringPlusNumber", NK_ADD, S("3"), N(4), Num(7)},
        BinaryCase{"WordPlusNumber", NK_ADD, S("abc"), N(1), Num(1)},
        BinaryCase{"StringMinusString", NK_SUB, S("10"), S("2.5"), Num(7.5)},
        BinaryCase{"Times", NK_MUL, N(-3), S(" 4x"), Num(-12)},
        BinaryCase{"Divide", NK_DIV, N(1), N(4), Num(0.25)},
        BinaryCase{"DivideByZero", NK_DIV, N(1), N(0), Err(ES_DIV0)},
        BinaryCase{"DivideByMinusZero", NK_DIV, N(1), N(-0.0), Err(ES_DIV0)},
        BinaryCase{"DivideByEmptyString", NK_DIV, N(1), S(""), Err(ES_DIV0)},
        BinaryCase{"DivideByTinyIsNoError", NK_DIV, N(1), N(0.25), Num(4)},
        BinaryCase{"DivideByNaN", NK_DIV, N(1), N(kNaN), Err(ES_DIV0)},
        BinaryCase{"Power", NK_POW, N(2), S("10"), Num(1024)},
        BinaryCase{"PowerOfNegativeFraction", NK_POW, N(-8), N(1.0 / 3), Num(kNaN)},
        // Remainder: operands rounded half away from zero, sign of the left one.
        BinaryCase{"RemainderRoundsTheDivisor", NK_MOD, N(7), N(-2.6), Num(1)},
        BinaryCase{"RemainderRoundsTheDividend", NK_MOD, N(6.5), N(4), Num(3)},
        BinaryCase{"RemainderHasTheLeftSign", NK_MOD, N(-7), N(3), Num(-1)},
        BinaryCase{"ExactRemainderIsPlusZero", NK_MOD, N(-4), N(2), Num(0)},
        BinaryCase{"RemainderByRoundedZero", NK_MOD, N(5), N(0.4), Err(ES_DIV0)},
        BinaryCase{"RemainderByHalfIsByOne", NK_MOD, N(5), N(0.5), Num(0)},
        BinaryCase{"RemainderOfStrings", NK_MOD, S("17"), S("5"), Num(2)},
        BinaryCase{"RemainderOfNegativeZero", NK_MOD, N(-0.0), N(3), Num(0)},
        BinaryCase{"RemainderByNegativeZero", NK_MOD, N(5), N(-0.0), Err(ES_DIV0)},
        BinaryCase{"RemainderOfLargeWholeNumbers", NK_MOD, N(9007199254740991.0), N(-10), Num(1)},
        BinaryCase{"RemainderBeyondTwoTo53", NK_MOD, N(9007199254740994.0), N(7), Num(6)},
        BinaryCase{"RemainderOfInfinity", NK_MOD, N(kInf), N(3), Num(kNaN)},
        // Comparisons: two strings by unsigned bytes, otherwise as numbers.
        BinaryCase{"StringsCompareAsText", NK_LT, S("10"), S("9"), Num(1)},
        BinaryCase{"NumberAndStringCompareAsNumbers", NK_LT, N(10), S("9"), Num(0)},
        BinaryCase{"StringAndNumberCompareAsNumbers", NK_GT, S("10"), N(9), Num(1)},
        BinaryCase{"HighBytesSortAfterAscii", NK_GT, S("\xE9"), S("z"), Num(1)},
        BinaryCase{"PrefixSortsFirst", NK_LE, S("ab"), S("abc"), Num(1)},
        BinaryCase{"EqualTexts", NK_EQ, S("a b"), S("a b"), Num(1)},
        BinaryCase{"TextEqualityIsExact", NK_EQ, S("1.0"), S("1"), Num(0)},
        BinaryCase{"NumericEqualityConverts", NK_EQ, S("1.0"), N(1), Num(1)},
        BinaryCase{"NotEqualTexts", NK_NE, S("a"), S("A"), Num(1)},
        BinaryCase{"GreaterOrEqual", NK_GE, N(2), N(2), Num(1)},
        BinaryCase{"LessOfNumbers", NK_LT, N(1), N(2), Num(1)},
        BinaryCase{"LessOrEqualOfNumbers", NK_LE, N(3), N(2), Num(0)},
        BinaryCase{"GreaterOfNumbers", NK_GT, N(3), N(2), Num(1)},
        BinaryCase{"NotEqualNumbers", NK_NE, N(1), N(2), Num(1)},
        BinaryCase{"MinusZeroEqualsZero", NK_EQ, N(-0.0), N(0), Num(1)},
        BinaryCase{"NumberPlusNumber", NK_ADD, N(0.5), N(0.25), Num(0.75)},
        BinaryCase{"NumberMinusNumber", NK_SUB, N(1), N(3), Num(-2)},
        BinaryCase{"NumberTimesNumber", NK_MUL, N(-3), N(4), Num(-12)},
        // A NaN operand is neither less nor greater than anything.
        BinaryCase{"NaNIsEqualToItself", NK_EQ, N(kNaN), N(kNaN), Num(1)},
        BinaryCase{"NaNIsEqualToANumber", NK_EQ, N(1), N(kNaN), Num(1)},
        BinaryCase{"NaNIsNotUnequal", NK_NE, N(kNaN), N(1), Num(0)},
        BinaryCase{"NaNIsLess", NK_LT, N(kNaN), N(1), Num(1)},
        BinaryCase{"NaNIsLessOrEqual", NK_LE, N(1), N(kNaN), Num(1)},
        BinaryCase{"NaNIsNotGreater", NK_GT, N(kNaN), N(1), Num(0)},
        BinaryCase{"NaNIsNotGreaterOrEqual", NK_GE, N(1), N(kNaN), Num(0)},
        // Logic works on truth values of the numbers.
        BinaryCase{"AndTruncatesFractions", NK_AND, N(0.9), N(1), Num(0)},
        BinaryCase{"AndOfTrueValues", NK_AND, N(-1.5), S("2"), Num(1)},
        BinaryCase{"OrOfFalseValues", NK_OR, N(0.5), S("abc"), Num(0)},
        BinaryCase{"OrWithOneTrue", NK_OR, N(0), N(3), Num(1)},
        // Concatenation writes numbers with five significant digits.
        BinaryCase{"ConcatThirdAndEmpty", NK_CONCAT, N(1.0 / 3), S(""), Text("0.33333")},
        BinaryCase{"ConcatTexts", NK_CONCAT, S("ab"), S("cd"), Text("abcd")},
        BinaryCase{"ConcatNumbers", NK_CONCAT, N(1), N(123456), Text("11.2346e+05")},
        BinaryCase{"ConcatKeepsStringsAsWritten", NK_CONCAT, S("1.50"), N(1.5), Text("1.501.5")},
        // Operators that are no arithmetic.
        BinaryCase{"AssignmentInAnExpression", NK_ASSIGN, N(1), N(1), Err(ES_ASSIGN_IN_EXPR)},
        BinaryCase{"UnaryKindWithTwoOperands", NK_NOT, N(1), N(1), Err(ES_ILLEGOP)},
        BinaryCase{"NonOperatorKind", NK_NUMBER, N(1), N(1), Err(ES_ILLEGOP)}),
    [](const testing::TestParamInfo<BinaryCase> &p) { return std::string(p.param.Name); });

// NOT uses the truncated truth value: 0.5 counts as 0 and gives 1, and so do NaN and a word
// without a number. Texts are converted first, so minus "4" is the number -4. A binary kind with a
// single operand is refused as an illegal operator.
TEST(UnaryOperator, FollowsTheOperatorTable) {
    struct Case {
        const char *Name;
        int Kind;
        Operand Argument;
        Expected Result;
    };
    const Case cases[] = {
        {"NotOfFraction", NK_NOT, N(0.5), Num(1)},   {"NotOfOne", NK_NOT, N(1), Num(0)},
        {"NotOfNumberText", NK_NOT, S("2"), Num(0)}, {"NotOfWord", NK_NOT, S("abc"), Num(1)},
        {"NotOfNaN", NK_NOT, N(kNaN), Num(1)},       {"MinusOfNumber", NK_NEG, N(2.5), Num(-2.5)},
        {"MinusOfText", NK_NEG, S("4"), Num(-4)},    {"BinaryKind", NK_ADD, N(1), Err(ES_ILLEGOP)},
    };
    for (const Case &c : cases)
        ExpectResult(ApplyUnaryOperator(c.Kind, c.Argument.Value()), c.Result, c.Name);
}

} // namespace
