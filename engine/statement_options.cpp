/*
 * Turns statement arguments into names, numbers, colours and scales. The readers that return bool
 * write their result only on success and otherwise leave an error on the task, except that
 * NameFromCell hands a wrong type back to its caller. NameArgument evaluates its argument itself,
 * while the others work on values or cells already computed.
 */
#include "engine/statement_options.h"

#include "core/message_keys.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/colour.h"
#include "runtime/eval.h"
#include "runtime/task_context.h"

#include <cmath>
#include <cstdio>

namespace q9 {

namespace {

// Numbers beyond this cannot be names: "%.0f" would write a hundred digits.
constexpr double kLargestName = 1e97;

// Rounds to a whole number, so 2.7 becomes "3". The limit keeps the digits and sign within the
// buffer; NaN needs its own test because it passes the comparison.
bool NumberName(double n, std::string &name, TaskContext *task) {
    if (std::fabs(n) > kLargestName || std::isnan(n)) {
        task->SetErrorMsg(kMsgBigNum, n);
        return false;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%.0f", n);
    name = text;
    return true;
}

} // namespace

// Once this is true, callers may use Left and its name without further checks; Right is not
// examined.
bool IsOption(const Q9_ObjNode *argument) {
    return argument && argument->Type == NK_ASSIGN && argument->Left &&
           argument->Left->Type == NK_NAME;
}

bool NameFromValue(const Q9_Value &value, std::string &name, TaskContext *task) {
    if (value.IsNumber()) return NumberName(value.Num(), name, task);
    if (value.IsString()) {
        name = value.Str() ? value.Str() : "";
        return true;
    }
    task->SetErrorMsg(value.IsList() ? kMsgListInExpression : kMsgArrayInExpression);
    return false;
}

// A false result has two meanings: with wrongType set the caller must report the error, otherwise
// NumberName already has.
bool NameFromCell(const Q9_Var *cell, std::string &name, TaskContext *task, bool &wrongType) {
    wrongType = false;
    if (cell && cell->Type == Q9T_NUMBER) return NumberName(cell->Num, name, task);
    if (cell && cell->Type == Q9T_STRING) {
        name = cell->Str ? cell->Str : "";
        return true;
    }
    wrongType = true;
    return false;
}

// Lists and arrays yield 0 without an error, so callers that must refuse them check beforehand.
double NumberFromValue(const Q9_Value &value) {
    if (value.IsNumber()) return value.Num();
    if (value.IsString()) return StrToNum(value.Str() ? value.Str() : "");
    return 0;
}

bool ReadColourOption(const Q9_Value &value, const char *option, uint32_t &colour,
                      TaskContext *task) {
    if (!value.IsList() || !value.List()) {
        task->SetErrorMsg(kMsgWantLst, option);
        return false;
    }
    double rgb[3];
    int bad = 0;
    switch (ReadColourList(*value.List(), rgb, bad)) {
    case ColourListResult::Count:
        task->SetErrorMsg(kMsgWantL3, option);
        return false;
    case ColourListResult::NotNumber:
        task->SetErrorMsg(kMsgWantLD, option);
        return false;
    case ColourListResult::Range:
        task->SetErrorMsg(kMsgIllgRGB, option);
        return false;
    case ColourListResult::Ok:
        break;
    }
    colour = MakeColour(rgb[0], rgb[1], rgb[2]);
    return true;
}

// Numbers are handled before NameFromValue to keep their fraction: 2.25 gives "2.25" here but "2"
// there.
bool NameArgument(Q9_ObjNode *argument, std::string &name, TaskContext *task) {
    Q9_Value value = EvalExpr(argument);
    if (!value.Ok()) return false;
    if (value.IsNumber()) {
        char text[128];
        std::snprintf(text, sizeof text, "%.94g", value.Num());
        name = text;
        return true;
    }
    return NameFromValue(value, name, task);
}

bool ReadScaleOption(const Q9_Value &value, const char *statement, double &scaleX, double &scaleY,
                     TaskContext *task) {
    if (!value.IsList() || !value.List()) {
        task->SetErrorMsg(kMsgWantLst, "scale");
        return false;
    }
    const Q9_List &list = *value.List();
    double scale[2] = {0, 0};
    bool good = list.Length() == 2;
    // Stops at the first bad cell. NaN fails the range test, and a wrong length, type or range all
    // end in the same error.
    for (int i = 0; good && i < 2; ++i) {
        const Q9_Var *cell = list.Peek(i);
        if (cell && cell->Type == Q9T_NUMBER)
            scale[i] = cell->Num;
        else
            good = cell && cell->Type == Q9T_STRING && HoldsNumber(cell->Str, scale[i]);
        good = good && scale[i] >= -1 && scale[i] <= 1;
    }
    if (!good) {
        task->SetErrorMsg(kMsgScalW2, statement);
        return false;
    }
    scaleX = scale[0];
    scaleY = scale[1];
    return true;
}

} // namespace q9
