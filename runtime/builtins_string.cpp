// The string built-ins: length, substr, toUpper, toLower, char, ascii, split and join
// (format and sprintf live in builtins_format.cpp).
//
// Texts are zero-terminated byte strings; a number argument stands for its "%.94g" form. A
// failing argument evaluation or a bad argument leaves the error in the task and returns no
// node; nothing else has happened by then. The built-ins whose work grows with their text or
// list (split, join, toUpper, toLower) look at the task's stop token as they go: a text may
// hold many millions of pieces, and a stopped run must not wait for them.
#include "runtime/builtins_string.h"

#include "runtime/builtins.h"
#include "runtime/builtins_format.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/obj_node.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "runtime/eval.h"
#include "runtime/task_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace q9 {

namespace {

// A text argument. A borrowed text (a variable's own string) could be freed or changed by the
// evaluation of a later argument that calls a function, so it is copied first when any later
// argument might do that; otherwise it is used in place.
class TextArg {
public:
    bool Eval(Q9_ObjNode *node, Q9_ObjNode *const *later = nullptr, int numLater = 0) {
        if (!EvalStringRef(node, text, holder)) return false;
        if (holder.Kind() == RK_STRING && AnyMayChange(later, numLater)) {
            copy = text;
            text = copy.c_str();
        }
        return true;
    }
    std::string_view View() const { return text; }

private:
    static bool AnyMayChange(Q9_ObjNode *const *nodes, int count) {
        for (int i = 0; i < count; ++i) {
            if (MayChangeValues(nodes[i])) return true;
        }
        return false;
    }

    Q9_Value holder;
    std::string copy;
    const char *text = nullptr;
};

Q9_Value BI_length(Q9_ObjNode **args, int, TaskContext *) {
    TextArg text;
    if (!text.Eval(args[0])) return Q9_Value::Failure();
    return Q9_Value::OfNumber(static_cast<double>(text.View().size()));
}

// Start and count are rounded halves away from zero. NaN is refused like a negative value:
// it names no position.
Q9_Value BI_substr(Q9_ObjNode **args, int, TaskContext *task) {
    TextArg text;
    double start = 0;
    double count = 0;
    if (!text.Eval(args[0], args + 1, 2) || !EvalNumber(args[1], start) ||
        !EvalNumber(args[2], count))
        return Q9_Value::Failure();
    start = RoundHalfAway(start);
    count = RoundHalfAway(count);
    if (!(start >= 0) || !(count >= 0)) {
        task->SetErrorMsg(kMsgSubstrA);
        return Q9_Value::Failure();
    }
    const std::string_view whole = text.View();
    const auto size = static_cast<double>(whole.size());
    if (start >= size || count == 0) return Q9_Value::CopyOfText("");
    const auto from = static_cast<size_t>(start);
    const auto length = static_cast<size_t>(std::fmin(count, size - start));
    return Q9_Value::CopyOfText(whole.substr(from, length));
}

// The work of one of these built-ins gave up for a stop: the task unwinds from here.
Q9_Value Stopped(TaskContext *task) {
    task->StopInStatement();
    return Q9_Value::Failure();
}

// Only the ASCII letters change: the language's texts are bytes of no particular code page.
template <char From, char To> Q9_Value ChangeCase(Q9_ObjNode **args, int, TaskContext *task) {
    TextArg text;
    if (!text.Eval(args[0])) return Q9_Value::Failure();
    std::string changed(text.View());
    const CancelToken stop = task->StopToken();
    for (size_t block = 0; block < changed.size(); block += kCancelBlock) {
        if (stop.Requested()) return Stopped(task);
        const size_t end = std::min(changed.size(), block + kCancelBlock);
        for (size_t i = block; i < end; ++i) {
            char &c = changed[i];
            if (c >= From && c <= From + 25) c = static_cast<char>(c - From + To);
        }
    }
    return Q9_Value::CopyOfText(changed);
}

// The value is truncated first, so char(255.9) is byte 255 and char(-0.5) is char(0), the
// empty string (a text cannot hold a zero byte).
Q9_Value BI_char(Q9_ObjNode **args, int, TaskContext *task) {
    double value = 0;
    if (!EvalNumber(args[0], value)) return Q9_Value::Failure();
    const double code = std::trunc(value);
    if (!(code >= 0 && code <= 255)) {
        task->SetErrorMsg(kMsgCharA);
        return Q9_Value::Failure();
    }
    if (code == 0) return Q9_Value::CopyOfText("");
    return Q9_Value::CopyOfText(std::string(1, static_cast<char>(static_cast<int>(code))));
}

Q9_Value BI_ascii(Q9_ObjNode **args, int, TaskContext *task) {
    TextArg text;
    if (!text.Eval(args[0])) return Q9_Value::Failure();
    if (text.View().size() != 1) {
        task->SetErrorMsg(kMsgASCIIa);
        return Q9_Value::Failure();
    }
    const auto byte = static_cast<signed char>(text.View()[0]);
    return Q9_Value::OfNumber(byte);
}

void AppendPiece(Q9_List &list, std::string_view piece) {
    list.Append(Q9_Var::MakeString(piece));
}

// Pieces between non-overlapping occurrences of the separator, found from the left; empty
// pieces are dropped, so runs of separators and separators at either end produce nothing.
// False when the token was set before the last piece (the list is then of no use). A piece
// costs an allocation, so the token is looked at before each.
bool SplitPieces(std::string_view separator, std::string_view text, Q9_List &list,
                 const CancelToken &stop) {
    if (text.size() < separator.size()) {
        AppendPiece(list, text);
        return true;
    }
    if (separator.empty()) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (stop.Requested()) return false;
            AppendPiece(list, text.substr(i, 1));
        }
        return true;
    }
    size_t from = 0;
    while (from < text.size()) {
        if (stop.Requested()) return false;
        const size_t at = text.find(separator, from);
        const size_t end = at == std::string_view::npos ? text.size() : at;
        if (end > from) AppendPiece(list, text.substr(from, end - from));
        if (at == std::string_view::npos) break;
        from = at + separator.size();
    }
    return true;
}

Q9_Value BI_split(Q9_ObjNode **args, int, TaskContext *task) {
    TextArg separator;
    TextArg text;
    if (!separator.Eval(args[0], args + 1, 1) || !text.Eval(args[1])) return Q9_Value::Failure();
    auto list = std::make_unique<Q9_List>();
    if (!SplitPieces(separator.View(), text.View(), *list, task->StopToken())) return Stopped(task);
    return Q9_Value::OwningList(list.release());
}

// Appends the text form of element 'index'; false (error recorded) for an element that is
// neither a number nor a string. A hole reads as the empty string.
bool AppendElement(const Q9_Var *cell, int index, std::string &out, TaskContext *task) {
    if (!cell) return true;
    switch (cell->Type) {
    case Q9T_NUMBER:
        out += NumToArg(cell->Num);
        return true;
    case Q9T_STRING:
        out += cell->Str;
        return true;
    default:
        task->SetErrorMsg(kMsgJoin2, index);
        return false;
    }
}

// The list is read in place when it is a variable's: a common or global one under its scope
// lock, held from the lookup to the last element read.
Q9_Value BI_join(Q9_ObjNode **args, int, TaskContext *task) {
    TextArg separator;
    if (!separator.Eval(args[0], args + 1, 1)) return Q9_Value::Failure();
    NodeScopeLock lock(task, args[1]->Type);
    Q9_List *list = nullptr;
    bool owned = false;
    if (!ListTarget(args[1], false, list, owned)) {
        ReportEvalError(ES_NOT_LIST_ARG, "join"); // keeps an error of the evaluation
        return Q9_Value::Failure();
    }
    const std::unique_ptr<Q9_List> temporary(owned ? list : nullptr);
    std::string joined;
    const CancelToken stop = task->StopToken();
    for (int i = 0; i < list->Length(); ++i) {
        if (stop.Requested()) return Stopped(task);
        if (i > 0) joined += separator.View();
        if (!AppendElement(list->Peek(i), i, joined, task)) return Q9_Value::Failure();
    }
    return Q9_Value::CopyOfText(joined);
}

struct StringBuiltIn {
    const char *Name; // lower case, as registered
    Q9_BuiltInHandler Handler;
};

constexpr StringBuiltIn kStringBuiltIns[] = {
    {"ascii", BI_ascii},
    {"char", BI_char},
    {"join", BI_join},
    {"length", BI_length},
    {"split", BI_split},
    {"substr", BI_substr},
    {"tolower", ChangeCase<'A', 'a'>},
    {"toupper", ChangeCase<'a', 'A'>},
};

} // namespace

void RegisterStringBuiltIns() {
    for (const StringBuiltIn &b : kStringBuiltIns) {
        if (!Q9_CmdTable::SetHandler(b.Name, b.Handler))
            InternalError("RegisterStringBuiltIns: no built-in %s", b.Name);
    }
    RegisterFormatBuiltIns();
}

} // namespace q9
