/*
 * Turns the colours a program writes into packed 0xRRGGBB integers, and back into lists of three
 * numbers. ParseColourArgs evaluates a statement's arguments and sets the task's error itself.
 * ReadColourList only returns what is wrong with a list, so that each caller can choose its own
 * message. Both ways of writing a colour must pass the range check before MakeColour packs them.
 */
#include "engine/colour.h"

#include "platform/portable.h"

#include "core/message_keys.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/eval.h"
#include "runtime/task_context.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace q9 {

int ColourChannel(double value) {
    // 0.5 becomes 127.5 and so 128.
    return static_cast<int>(RoundHalfAway(value * 255));
}

uint32_t MakeColour(double red, double green, double blue) {
    // The channels are not masked, so the inputs must already lie in 0..1: a channel above 255
    // would spill into its neighbour. (1, 0.5, 0) gives 0xFF8000.
    return (static_cast<uint32_t>(ColourChannel(red)) << 16) |
           (static_cast<uint32_t>(ColourChannel(green)) << 8) |
           static_cast<uint32_t>(ColourChannel(blue));
}

bool HoldsNumber(const char *text, double &value) {
    const char *end = text + std::strlen(text);
    while (text < end && (*text == ' ' || *text == '\t'))
        ++text;
    while (end > text && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (text < end && *text == '+') ++text;
    // Blank text and a lone plus sign are not numbers.
    if (text == end) return false;
    const auto [stop, error] = ParseDouble(text, end, value);
    // Text left after the number, as in "0.5x", makes it fail, and so does an infinity or NaN.
    return error == std::errc() && stop == end && std::isfinite(value);
}

namespace {

bool InRange(double v) {
    // A NaN fails both comparisons and so counts as out of range.
    return v >= 0 && v <= 1;
}

// An element of a colour list as a number.
bool ElementNumber(const Q9_Var *cell, double &value) {
    if (!cell) return false;
    if (cell->Type == Q9T_NUMBER) {
        value = cell->Num;
        return true;
    }
    return cell->Type == Q9T_STRING && HoldsNumber(cell->Str, value);
}

} // namespace

ColourListResult ReadColourList(const Q9_List &list, double rgb[3], int &badIndex) {
    if (list.Length() != 3) return ColourListResult::Count;
    for (int i = 0; i < 3; ++i) {
        if (!ElementNumber(list.Peek(i), rgb[i])) {
            badIndex = i;
            return ColourListResult::NotNumber;
        }
    }
    // Ranges wait until all three elements are known to be numbers: [2, "x", 0] gives NotNumber at
    // index 1, not Range.
    for (int i = 0; i < 3; ++i) {
        if (!InRange(rgb[i])) return ColourListResult::Range;
    }
    return ColourListResult::Ok;
}

bool ParseColourArgs(Q9_ObjNode **args, int numArgs, uint32_t &colour) {
    TaskContext *task = CurrentTask();
    double rgb[3] = {0, 0, 0};
    if (numArgs == 3) {
        for (int i = 0; i < 3; ++i) {
            if (!EvalNumber(args[i], rgb[i])) return false;
        }
        for (double v : rgb) {
            if (!InRange(v)) {
                task->SetErrorMsg(kMsgColourOutOfRange);
                return false;
            }
        }
    } else {
        Q9_Value value;
        if (numArgs == 1) value = EvalExpr(args[0]);
        if (numArgs != 1 || !value.IsList()) {
            // When a single argument failed to evaluate, its own error stands and is not
            // overwritten here.
            if (numArgs != 1 || value.Ok()) task->SetErrorMsg(kMsgColourNeeded);
            return false;
        }
        int bad = 0;
        switch (ReadColourList(*value.List(), rgb, bad)) {
        case ColourListResult::Count:
            task->SetErrorMsg(kMsgColourListCount, value.List()->Length());
            return false;
        case ColourListResult::NotNumber:
            task->SetErrorMsg(kMsgColourElementNotNumber, bad);
            return false;
        case ColourListResult::Range:
            task->SetErrorMsg(kMsgColourOutOfRange);
            return false;
        case ColourListResult::Ok:
            break;
        }
    }
    colour = MakeColour(rgb[0], rgb[1], rgb[2]);
    return true;
}

Q9_List *ColourList(uint32_t colour) {
    auto *list = new Q9_List;
    // Shifts of 16, 8 and 0 take red, green and blue in turn: 0xFF8000 gives 1, 128/255 and 0.
    for (int shift = 16; shift >= 0; shift -= 8)
        list->Append(Q9_Var::MakeNumber(((colour >> shift) & 0xFF) / 255.0));
    return list;
}

} // namespace q9
