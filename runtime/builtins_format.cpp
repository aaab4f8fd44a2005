// format() and sprintf(): a format text and up to six values, printf-style.
//
// The format text is never handed to the C library. It is scanned here conversion by
// conversion; literal stretches are copied, and each conversion is rebuilt from the parts this
// scanner accepted (flags valid for its type, numeric width and precision, one type letter) and
// formatted alone with snprintf into a buffer of the measured size. A bad conversion or a
// missing value records its error and the call returns a failure.
#include "runtime/builtins_format.h"

#include "runtime/builtins.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/obj_node.h"
#include "runtime/builtins_int32.h"
#include "runtime/eval.h"
#include "runtime/task_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace q9 {

namespace {

// More values than this is "formatMA".
constexpr int kMaxValues = 6;
// Widths and precisions above this are taken as this: it keeps one conversion's output (and a
// "*" width taken from a program's number) to a few kilobytes, far past any useful layout.
constexpr int kMaxField = 4096;

enum class ValueKind { Text, Int, Unsigned, Double };

// One conversion type: how its value is taken, which flags are defined for it in C (the others
// are dropped, as the C library ignores them, instead of being passed on undefined), and the
// type letter handed to snprintf.
struct ConversionType {
    char Letter;
    ValueKind Kind;
    const char *Flags;
    char CType;
};

constexpr ConversionType kConversions[] = {
    {'c', ValueKind::Text, "-", 's'},         {'s', ValueKind::Text, "-", 's'},
    {'d', ValueKind::Int, "-+ 0", 'd'},       {'i', ValueKind::Int, "-+ 0", 'i'},
    {'o', ValueKind::Unsigned, "-+ 0#", 'o'}, {'u', ValueKind::Unsigned, "-+ 0", 'u'},
    {'x', ValueKind::Unsigned, "-+ 0#", 'x'}, {'X', ValueKind::Unsigned, "-+ 0#", 'X'},
    {'e', ValueKind::Double, "-+ 0#", 'e'},   {'f', ValueKind::Double, "-+ 0#", 'f'},
    {'g', ValueKind::Double, "-+ 0#", 'g'},   {'G', ValueKind::Double, "-+ 0#", 'G'},
};

constexpr std::string_view kFlagLetters = "# +-0";
constexpr std::string_view kAcceptedLengths = "hl"; // h is read as l; both change nothing
constexpr std::string_view kIllegalLengths = "FLN";

const ConversionType *FindConversion(char letter) {
    for (const ConversionType &c : kConversions) {
        if (c.Letter == letter) return &c;
    }
    return nullptr;
}

// One conversion as scanned: flags in order of appearance (repeats are harmless), width and
// precision, -1 when absent.
struct Conversion {
    std::string Flags;
    int Width = -1;
    int Precision = -1;
    const ConversionType *Type = nullptr;
};

// A "*" value truncated toward zero and capped; NaN counts as 0.
int StarValue(double value) {
    const double magnitude = std::fabs(std::trunc(value));
    if (!(magnitude > 0)) return 0;
    const int capped = static_cast<int>(std::fmin(magnitude, kMaxField));
    return value < 0 ? -capped : capped;
}

class Formatter {
public:
    Formatter(Q9_ObjNode **values, int count, TaskContext *owner)
        : args(values), numArgs(count), task(owner) {}

    // Formats 'format' into 'out'; false after recording an error.
    bool Run(std::string_view format, std::string &out);

private:
    bool ScanConversion(std::string_view format, size_t &pos, Conversion &c);
    bool ScanWidth(std::string_view format, size_t &pos, Conversion &c);
    bool ScanPrecision(std::string_view format, size_t &pos, Conversion &c);
    bool ScanType(std::string_view format, size_t start, size_t &pos, Conversion &c);
    bool TakeNumber(double &value);
    bool HasValue();
    bool Emit(const Conversion &c, std::string &out);
    bool IllegalConversion(std::string_view conversion);

    Q9_ObjNode **args;
    int numArgs;
    TaskContext *task;
    int next = 1; // the next value; 0 is the format
};

bool Formatter::Run(std::string_view format, std::string &out) {
    size_t pos = 0;
    while (pos < format.size()) {
        const size_t percent = format.find('%', pos);
        out += format.substr(pos, percent - pos);
        if (percent == std::string_view::npos) break;
        if (percent + 1 < format.size() && format[percent + 1] == '%') {
            out += '%';
            pos = percent + 2;
            continue;
        }
        pos = percent + 1;
        Conversion c;
        if (!ScanConversion(format, pos, c) || !Emit(c, out)) return false;
    }
    return true;
}

// Scans flags, width, precision, length and type after the '%' at pos - 1; values for "*" are
// taken as they are met.
bool Formatter::ScanConversion(std::string_view format, size_t &pos, Conversion &c) {
    const size_t start = pos - 1;
    while (pos < format.size() && kFlagLetters.find(format[pos]) != std::string_view::npos)
        c.Flags += format[pos++];
    if (!ScanWidth(format, pos, c) || !ScanPrecision(format, pos, c)) return false;
    if (pos < format.size() && kIllegalLengths.find(format[pos]) != std::string_view::npos)
        return IllegalConversion(format.substr(pos, 1));
    if (pos < format.size() && kAcceptedLengths.find(format[pos]) != std::string_view::npos) ++pos;
    return ScanType(format, start, pos, c);
}

// Digits (saturating at the cap) or "*"; a negative "*" width means left alignment, as in C.
bool Formatter::ScanWidth(std::string_view format, size_t &pos, Conversion &c) {
    if (pos < format.size() && format[pos] == '*') {
        ++pos;
        double value = 0;
        if (!TakeNumber(value)) return false;
        const int width = StarValue(value);
        if (width < 0) c.Flags += '-';
        c.Width = width < 0 ? -width : width;
        return true;
    }
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9')
        c.Width = std::min(std::max(c.Width, 0) * 10 + (format[pos++] - '0'), kMaxField);
    return true;
}

// "." then digits or "*"; a lone "." is precision 0 and a negative "*" none, as in C.
bool Formatter::ScanPrecision(std::string_view format, size_t &pos, Conversion &c) {
    if (pos >= format.size() || format[pos] != '.') return true;
    ++pos;
    if (pos < format.size() && format[pos] == '*') {
        ++pos;
        double value = 0;
        if (!TakeNumber(value)) return false;
        const int precision = StarValue(value);
        c.Precision = precision < 0 ? -1 : precision;
        return true;
    }
    c.Precision = 0;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9')
        c.Precision = std::min(c.Precision * 10 + (format[pos++] - '0'), kMaxField);
    return true;
}

// A format that ends inside a conversion names the conversion as written, having no type.
bool Formatter::ScanType(std::string_view format, size_t start, size_t &pos, Conversion &c) {
    if (pos >= format.size()) return IllegalConversion(format.substr(start));
    const char letter = format[pos++];
    c.Type = FindConversion(letter);
    if (!c.Type) return IllegalConversion(std::string_view(&letter, 1));
    return true;
}

bool Formatter::IllegalConversion(std::string_view conversion) {
    task->SetErrorMsg(kMsgFormatSI, std::string(conversion).c_str());
    return false;
}

bool Formatter::HasValue() {
    if (next < numArgs) return true;
    task->SetErrorMsg(kMsgFormatSA, numArgs);
    return false;
}

bool Formatter::TakeNumber(double &value) {
    return HasValue() && EvalNumber(args[next++], value);
}

// The conversion rebuilt from accepted parts only: no text of the program reaches snprintf's
// format.
std::string SpecText(const Conversion &c) {
    std::string conversion = "%";
    for (char flag : c.Flags) {
        if (std::string_view(c.Type->Flags).find(flag) != std::string_view::npos)
            conversion += flag;
    }
    if (c.Width >= 0) conversion += std::to_string(c.Width);
    if (c.Precision >= 0) conversion += "." + std::to_string(c.Precision);
    conversion += c.Type->CType;
    return conversion;
}

// Formats one value with a conversion built by SpecText, measuring first so that no width or
// precision can overrun the buffer.
template <typename T>
void AppendFormatted(std::string &out, const std::string &conversion, T value) {
    const int length = std::snprintf(nullptr, 0, conversion.c_str(), value);
    if (length <= 0) return;
    const size_t old = out.size();
    out.resize(old + static_cast<size_t>(length) + 1);
    std::snprintf(out.data() + old, static_cast<size_t>(length) + 1, conversion.c_str(), value);
    out.resize(old + static_cast<size_t>(length));
}

bool Formatter::Emit(const Conversion &c, std::string &out) {
    if (!HasValue()) return false;
    const std::string conversion = SpecText(c);
    if (c.Type->Kind == ValueKind::Text) {
        const char *text = nullptr;
        Q9_Value holder;
        if (!EvalStringRef(args[next++], text, holder)) return false;
        AppendFormatted(out, conversion, text);
        return true;
    }
    double value = 0;
    if (!TakeNumber(value)) return false;
    switch (c.Type->Kind) {
    case ValueKind::Int:
        AppendFormatted(out, conversion, WrapToInt32(value));
        break;
    case ValueKind::Unsigned:
        AppendFormatted(out, conversion, static_cast<uint32_t>(WrapToInt32(value)));
        break;
    default:
        AppendFormatted(out, conversion, value);
        break;
    }
    return true;
}

// Shared by format and sprintf. The format is copied: the values' evaluations may call
// functions that change the variable it came from.
Q9_Value BI_format(Q9_ObjNode **args, int numArgs, TaskContext *task) {
    if (numArgs - 1 > kMaxValues) {
        task->SetErrorMsg(kMsgFormatMA, kMaxValues);
        return Q9_Value::Failure();
    }
    if (numArgs < 1) { // only an indirect call can get here without a format
        task->SetErrorMsg(kMsgFormatSA, numArgs);
        return Q9_Value::Failure();
    }
    std::string format;
    if (!EvalString(args[0], format)) return Q9_Value::Failure();
    std::string out;
    Formatter formatter(args, numArgs, task);
    if (!formatter.Run(format, out)) return Q9_Value::Failure();
    return Q9_Value::CopyOfText(out);
}

} // namespace

void RegisterFormatBuiltIns() {
    for (const char *name : {"format", "sprintf"}) {
        if (!Q9_CmdTable::SetHandler(name, BI_format))
            InternalError("RegisterFormatBuiltIns: no built-in %s", name);
    }
}

} // namespace q9
