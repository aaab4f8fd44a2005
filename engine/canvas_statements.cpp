// The Canvas and Background statements.
//
// Canvas Z [, delete=N] [, clear=[r,g,b]] [, invisible=[r,g,b]] [, transparency=T]: every
// option is read and checked before the surface changes; then, under the surface lock, the
// canvas is deleted, or made when missing and given its options in the order invisible, clear,
// transparency.
#include "engine/drawing_engine.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/colour.h"
#include "engine/statement_options.h"
#include "graphics/run_surface.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <cstring>
#include <mutex>
#include <optional>

namespace q9 {

namespace {

// Stands in for both the invisible and the clear colour when a canvas is made without them.
constexpr uint32_t kWhite = 0xFFFFFF;

// Filled by ReadOption, one argument at a time, so a repeated option overwrites the earlier one.
// The optionals tell "not given" from a given value of 0, such as the colour black.
struct CanvasOptions {
    bool Delete = false;
    std::optional<uint32_t> Clear;
    std::optional<uint32_t> Invisible;
    std::optional<int> Transparency; // percent
};

// A colour option's list [r, g, b], kept as given.
bool ReadOptionalColour(const char *name, const Q9_Value &value, std::optional<uint32_t> &colour,
                        TaskContext *task) {
    // Read into a local first, so that the option stays unset when the colour is refused.
    uint32_t read = 0;
    if (!ReadColourOption(value, name, read, task)) return false;
    colour = read;
    return true;
}

// A number option: lists are message "70" (arrays were refused before).
bool ReadNumberOption(Q9_Value &value, double &number, TaskContext *task) {
    if (value.IsList()) {
        task->SetErrorMsg(kMsgListInExpression);
        return false;
    }
    number = value.IsNumber() ? value.Num() : StrToNum(value.Str());
    return true;
}

// Takes one argument of the form name=value. The value is evaluated before the name is looked at,
// so a failing expression is reported ahead of an unknown option name.
bool ReadOption(Q9_ObjNode *argument, CanvasOptions &options, TaskContext *task) {
    if (argument->Type != NK_ASSIGN || !argument->Left || argument->Left->Type != NK_NAME) {
        task->SetErrorMsg(kMsgCnvsEq);
        return false;
    }
    Q9_Value value;
    value = EvalExpr(argument->Right);
    if (!value.Ok()) return false;
    if (value.IsAArray()) {
        task->SetErrorMsg(kMsgArrayInExpression);
        return false;
    }
    // Names are compared in lower case, so their case does not matter; the message for an unknown
    // name shows it as the program wrote it.
    const char *name = argument->Left->LowerName();
    double number = 0;
    if (std::strcmp(name, "delete") == 0) {
        if (!ReadNumberOption(value, number, task)) return false;
        // Any number but 0 asks for deletion; delete=0 is the same as leaving the option out.
        options.Delete = number != 0;
    } else if (std::strcmp(name, "transparency") == 0) {
        if (!ReadNumberOption(value, number, task)) return false;
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(number >= 0 && number <= 1)) {
            task->SetErrorMsg(kMsgIllegTr, number);
            return false;
        }
        // Rounding matters: 0.29 * 100 is slightly below 29 in floating point, and a plain cast
        // would make it 28 percent.
        options.Transparency = static_cast<int>(RoundHalfAway(number * 100));
    } else if (std::strcmp(name, "clear") == 0) {
        return ReadOptionalColour("clear", value, options.Clear, task);
    } else if (std::strcmp(name, "invisible") == 0) {
        return ReadOptionalColour("invisible", value, options.Invisible, task);
    } else {
        task->SetErrorMsg(kMsgBadEq, argument->Left->WrittenName());
        return false;
    }
    return true;
}

// The message of a refused layer operation at Z; false when there is one.
bool Refused(LayerResult result, double z, TaskContext *task) {
    // True means that the operation was refused and the caller must stop; false means it may go
    // on.
    switch (result) {
    case LayerResult::Ok:
    // An existing canvas is no error: Canvas with the Z of one already made goes on to change its
    // options.
    case LayerResult::Exists:
        return false;
    case LayerResult::NoLayer:
        task->SetErrorMsg(kMsgCnvsNon, z);
        return true;
    case LayerResult::Attached:
        task->SetErrorMsg(kMsgCnvsLck, z);
        return true;
    case LayerResult::IsArena:
        task->SetErrorMsg(kMsgIsArena, z);
        return true;
    case LayerResult::Refused:
    case LayerResult::IsCanvas:
        task->SetErrorMsg(kMsgIErr);
        return true;
    }
    return true;
}

// One lock covers all the steps, so no other holder of it sees a canvas with half of its options.
// A refused step ends the statement, but the steps before it are not undone.
void ApplyOptions(RunSurface &surface, double z, const CanvasOptions &options, TaskContext *task) {
    std::lock_guard<std::recursive_mutex> guard(surface.Lock());
    if (options.Delete) {
        Refused(surface.DeleteCanvas(z), z, task);
        // Deleting wins over the other options, which have been checked but are not applied.
        return;
    }
    const LayerResult made =
        surface.CreateCanvas(z, options.Invisible.value_or(kWhite), options.Clear.value_or(kWhite));
    if (Refused(made, z, task)) return;
    // The given colours are set again by calls of their own, because CreateCanvas may have
    // answered Exists instead of making a canvas with them.
    if (options.Invisible && Refused(surface.SetInvisible(z, *options.Invisible), z, task)) return;
    if (options.Clear && Refused(surface.ClearCanvas(z, *options.Clear), z, task)) return;
    if (options.Transparency) Refused(surface.SetTransparency(z, *options.Transparency), z, task);
}

void ExecCanvas(Q9_Statement *statement, TaskContext *task) {
    double z = 0;
    if (!EvalNumber(statement->Args[0], z)) return;
    CanvasOptions options;
    for (int i = 1; i < statement->NumArgs; ++i) {
        if (!ReadOption(statement->Args[i], options, task)) return;
    }
    RunSurface *surface = task->World->Surface.get();
    // Tested only after the options are read, so their mistakes are reported even in a run without
    // a surface.
    if (!surface) {
        task->SetErrorMsg(kMsgNotInThisRunner, "Canvas");
        return;
    }
    ApplyOptions(*surface, z, options, task);
}

void ExecBackground(Q9_Statement *statement, TaskContext *task) {
    uint32_t colour = 0;
    if (!ParseColourArgs(statement->Args, statement->NumArgs, colour)) return;
    // Without a surface the colour is still checked, but the statement then does nothing, where
    // Canvas reports an error.
    if (RunSurface *surface = task->World->Surface.get()) surface->SetBackground(colour);
}

} // namespace

// Ties each opcode to its executor; RegisterDrawingEngine calls this once.
void RegisterCanvasStatements() {
    SetStatementExecutor(OP_CANVAS, ExecCanvas);
    SetStatementExecutor(OP_BACKGROUND, ExecBackground);
}

} // namespace q9
