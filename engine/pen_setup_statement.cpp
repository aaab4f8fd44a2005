// The Pen statement: Pen name=..., canvas=... or sprite=..., speed=..., duration=...,
// sfactor=..., radius=..., collision=..., boundary=..., mouse=[...].
//
// The arguments are checked one by one in the order written, each applied at once; the first
// error stops the statement and leaves the earlier ones applied. 'name' may only come first,
// 'canvas' and 'sprite' only first or right after 'name'; canvas-related and sprite-related
// options are never mixed in one statement (a mixture is reported as such, before the place).
#include "engine/drawing_engine.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/obj_node.h"
#include "core/statement.h"
#include "core/var.h"
#include "engine/colour.h"
#include "engine/picture_pen.h"
#include "engine/statement_options.h"
#include "engine/task_pen.h"
#include "engine/task_pens.h"
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "runtime/call_sites.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace q9 {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// What one run of the statement remembers from argument to argument. AllowedFirst is 0 until name=
// raises it to 1, so canvas= or sprite= may stand at index 0, or at 1 after a name. Once either
// Related flag is set, an option of the other kind is refused.
struct PenArguments {
    int Index = 0;
    int AllowedFirst = 0; // where canvas= and sprite= may stand
    bool CanvasRelated = false;
    bool SpriteRelated = false;
    // Set by speed= and sfactor=, not by duration=; ExecPen then updates the sprites' animation
    // after the last argument.
    bool SpeedApplied = false;
};

// The parameter count of a run's function, or -1 when there is none of that name.
int ParameterCount(TaskContext *task, const std::string &lowerName) {
    // The name is looked up as given, so callers lower it first. A function without parameters
    // gives 0, which stays distinct from -1 and fails the callers' range checks instead.
    const Q9_Var *function = task->World->Functions.Peek(lowerName);
    if (!function || function->Type != Q9T_UFUNC || !function->Func) return -1;
    return FunctionHeader(*function->Func)->NumItems;
}

// Changes the ASCII letters A to Z and leaves other bytes alone, whatever the locale. It works on
// a copy, so callers keep the written name for their messages.
std::string Lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string CountText(int count) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(count));
    return text;
}

// Selects the pen of that name, making it first when there is none. The later arguments act on it
// because each of them reads CurrentPen afresh.
void ApplyName(const Q9_Value &value, PenArguments &args, TaskContext *task) {
    if (args.Index != 0) {
        task->SetErrorMsg(kMsgPenNM1);
        return;
    }
    const TaskPen &current = *task->Drawing->CurrentPen;
    // An open Fill keeps collecting the path of the pen it started with, so changing pens inside
    // its block would split the outline between two pens.
    if (DefiningPicture(task) || current.FillOpen()) {
        task->SetErrorMsg(kMsgPenNMF);
        return;
    }
    std::string name;
    if (!NameFromValue(value, name, task)) return;
    TaskPen *pen = FindTaskPen(task, name);
    if (!pen) pen = MakeTaskPen(task, name);
    SelectPen(task, pen);
    args.AllowedFirst = 1;
}

// Moves the pen to the canvas at z, making that canvas when there is none. The mixture with sprite
// options is tested before the place, as the order of the messages requires.
void ApplyCanvas(double z, PenArguments &args, TaskContext *task) {
    if (args.SpriteRelated) {
        task->SetErrorMsg(kMsgPenCAS);
        return;
    }
    if (args.Index > args.AllowedFirst) {
        task->SetErrorMsg(kMsgPenCNN1);
        return;
    }
    args.CanvasRelated = true;
    Pen &pen = *task->Drawing->CurrentPen;
    pen.LastGlideEndMs = 0;
    // The sprites are given up before the canvas is tried, so when attaching fails the pen does
    // not get them back.
    ReleaseSprites(pen);
    RunSurface *surface = pen.Surface;
    if (!surface) {
        task->SetErrorMsg(kMsgNotInThisRunner, "Pen");
        return;
    }
    // Held over both attempts and the creation between them, so no other holder of the lock can
    // change the layers in the middle.
    std::lock_guard<std::recursive_mutex> guard(surface->Lock());
    LayerResult result = pen.AttachCanvas(z);
    // NoLayer is the one result that leads to a second attempt; the outcome of that attempt then
    // goes through the same checks below.
    if (result == LayerResult::NoLayer) {
        surface->CreateCanvas(z, kWhite, kWhite);
        result = pen.AttachCanvas(z);
    }
    if (result == LayerResult::IsArena)
        task->SetErrorMsg(kMsgIsArena, z);
    else if (result == LayerResult::Attached)
        task->SetErrorMsg(kMsgCnvsOPN, z);
    else if (result != LayerResult::Ok)
        task->SetErrorMsg(kMsgIErr);
}

// One element of sprite=: the sprite it names, or none with the error.
Sprite *SpriteOfCell(const Q9_Var *cell, RunSurface &surface, TaskContext *task) {
    // 'wrongType' tells a cell that can be no name, reported here, from other failures, for which
    // no message is added here. ApplySprite holds the surface's lock around the lookup and its use
    // of the returned pointer.
    std::string name;
    bool wrongType = false;
    if (!NameFromCell(cell, name, task, wrongType)) {
        if (wrongType) task->SetErrorMsg(kMsgPenSNLI);
        return nullptr;
    }
    Sprite *sprite = surface.FindSprite(name);
    if (!sprite) task->SetErrorMsg(kMsgNoSprite, name.c_str());
    return sprite;
}

// A sprite carried by another pen leaves it: a sprite has one owner.
void TakeFromOtherPen(Sprite &sprite, Pen &pen) {
    // Takes the sprite off the other pen's list and does nothing when it has no owner or is this
    // pen's already. OwnerPen is not changed here; both callers go on to CarrySprite.
    Pen *other = sprite.OwnerPen;
    if (!other || other == &pen) return;
    std::vector<Sprite *> &list = other->Carried;
    list.erase(std::remove(list.begin(), list.end(), &sprite), list.end());
}

// Takes a single name or a list of names. The first sprite is the primary one and the others are
// placed relative to it.
void ApplySprite(const Q9_Value &value, PenArguments &args, TaskContext *task) {
    if (args.CanvasRelated) {
        task->SetErrorMsg(kMsgPenCAS);
        return;
    }
    if (args.Index > args.AllowedFirst) {
        task->SetErrorMsg(kMsgPenSNN1);
        return;
    }
    args.SpriteRelated = true;
    Pen &pen = *task->Drawing->CurrentPen;
    // The pen leaves whatever it was on before the new names are checked, so an unknown first
    // sprite leaves it with neither sprites nor canvas.
    if (pen.SpriteCount() > 0)
        ReleaseSprites(pen);
    else
        pen.DetachCanvas();
    RunSurface *surface = pen.Surface;
    if (!surface) {
        task->SetErrorMsg(kMsgNotInThisRunner, "Pen");
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(surface->Lock());
    Q9_Var single;
    const Q9_List *list = value.IsList() ? value.List() : nullptr;
    // sprite=[] is no error: it just leaves the pen without sprites, as the release above has
    // already been done.
    if (list && list->Length() == 0) return;
    const Q9_Var *first = list ? list->Peek(0) : nullptr;
    // A single value is wrapped in a local cell so that it takes the same path as a list element.
    // 'single' is declared outside this block because 'first' points to it afterwards.
    if (!list) {
        if (value.IsNumber())
            single.SetNumber(value.Num());
        else
            single.SetString(value.Str() ? value.Str() : "");
        first = &single;
    }
    Sprite *primary = SpriteOfCell(first, *surface, task);
    if (!primary) return;
    TakeFromOtherPen(*primary, pen);
    primary->OffsetX = primary->OffsetY = 0;
    CarrySprite(pen, *primary);
    // The loop begins at the second element; for a single name 'list' is null and it does not run.
    for (int i = 1; list && i < list->Length(); ++i) {
        Sprite *sprite = SpriteOfCell(list->Peek(i), *surface, task);
        // The same sprite twice in one list is an error, so ["a", "a"] is reported at its second
        // element.
        if (sprite &&
            std::find(pen.Carried.begin(), pen.Carried.end(), sprite) != pen.Carried.end()) {
            task->SetErrorMsg(kMsgPenSNU, sprite->Name.c_str());
            sprite = nullptr;
        }
        if (!sprite) {
            // The pen keeps its primary sprite alone.
            ReleaseSprites(pen);
            CarrySprite(pen, *primary);
            return;
        }
        TakeFromOtherPen(*sprite, pen);
        // With the primary sprite at (100, 50), a sprite at (130, 40) gets the offset (30, -10).
        sprite->OffsetX = PixelRound(static_cast<double>(sprite->X) - primary->X);
        sprite->OffsetY = PixelRound(static_cast<double>(sprite->Y) - primary->Y);
        CarrySprite(pen, *sprite);
    }
}

// speed, duration, sfactor, radius.
void ApplyNumber(const char *name, double v, PenArguments &args, TaskContext *task) {
    // Zero is allowed for radius and sfactor, but speed and duration must be above zero. Values
    // that fail change nothing in the pen.
    Pen &pen = *task->Drawing->CurrentPen;
    if (std::strcmp(name, "radius") == 0) {
        if (v >= 0)
            pen.TurnRadius = v;
        else
            task->SetErrorMsg(kMsgPenRDI);
        return;
    }
    if (std::strcmp(name, "sfactor") == 0) {
        // Written as a negation so that NaN, which fails every comparison, is refused too; the
        // test for speed and duration below does the same.
        if (!(v >= 0)) {
            task->SetErrorMsg(kMsgPenSF);
            return;
        }
        pen.SpeedFactor = v;
        args.SpeedApplied = true;
        return;
    }
    if (!(v > 0)) {
        task->SetErrorMsg(kMsgAnimationSpeed);
        return;
    }
    if (std::strcmp(name, "speed") == 0) {
        // Speed and duration exclude each other: setting one marks the other -1, so duration=2,
        // speed=50 leaves a speed of 50 and no duration.
        pen.Speed = v;
        pen.Duration = -1;
        args.SpeedApplied = true;
    } else {
        pen.Duration = v;
        pen.Speed = -1;
    }
}

// collision= or boundary=: a function name, or "" to switch the events off.
void ApplyHandler(const char *option, const Q9_Value &value, TaskContext *task) {
    TaskPen &pen = *task->Drawing->CurrentPen;
    const bool collision = std::strcmp(option, "collision") == 0;
    PenHandler &handler = collision ? pen.CollisionHandler : pen.BoundaryHandler;
    // The old handler and its events go before the new name is checked, so an unknown function or
    // a wrong parameter count leaves the pen without a handler.
    handler.Clear();
    SetSpriteEvents(pen, collision ? 'c' : 'b', 0);
    std::string name;
    if (!NameFromValue(value, name, task)) return;
    if (name.empty()) return;
    const std::string lower = Lower(name);
    const int count = ParameterCount(task, lower);
    if (count < 0) {
        task->SetErrorMsg(kMsgPenFND, name.c_str(), option);
        return;
    }
    // A collision function takes 1 to 3 parameters, a boundary function below 1 or 2. The call is
    // then built for the count the function really has.
    if (collision && (count < 1 || count > 3)) {
        task->SetErrorMsg(kMsgPenFNDS, name.c_str(), CountText(count).c_str());
        return;
    }
    if (!collision && (count < 1 || count > 2)) {
        task->SetErrorMsg(kMsgPenFNDA, name.c_str(), CountText(count).c_str());
        return;
    }
    // The name and the call are in place before the events are switched on, so no event is enabled
    // for a half-filled handler.
    handler.Name = lower;
    handler.Call.reset(MakeHandlerCall(lower, count));
    SetSpriteEvents(pen, collision ? 'c' : 'b', 1);
}

// The event mask of mouse=[name, mask]: an integer 1..7, or -1.
int MouseMask(const Q9_Var *cell) {
    // Accepts a number or a string holding one, so 3 and "3" both give 3, while 0, 2.5 and 8 give
    // -1.
    double mask = -1;
    if (cell && cell->Type == Q9T_NUMBER)
        mask = cell->Num;
    else if (!(cell && cell->Type == Q9T_STRING && HoldsNumber(cell->Str, mask)))
        return -1;
    if (mask != std::floor(mask) || mask < 1 || mask > 7) return -1;
    return static_cast<int>(mask);
}

// Reads [function, mask]. The list's length, the mask and the type of the name are checked before
// the old handler is cleared, so mistakes there keep it. An unknown function or a wrong parameter
// count comes later and leaves none.
void ApplyMouse(const Q9_Value &value, TaskContext *task) {
    TaskPen &pen = *task->Drawing->CurrentPen;
    if (!value.IsList()) {
        task->SetErrorMsg(kMsgWantLst, "mouse");
        return;
    }
    const Q9_List &list = *value.List();
    // mouse=[] is the way to switch the mouse events off.
    if (list.Length() == 0) {
        pen.MouseHandler.Clear();
        SetSpriteEvents(pen, 'm', 0);
        return;
    }
    if (list.Length() != 2) {
        task->SetErrorMsg(kMsgPenML2);
        return;
    }
    const int mask = MouseMask(list.Peek(1));
    if (mask < 0) {
        task->SetErrorMsg(kMsgPenME2E);
        return;
    }
    const Q9_Var *first = list.Peek(0);
    std::string name;
    if (first && first->Type == Q9T_NUMBER) {
        char text[64];
        // A number is accepted as a name and written in its short form, so 12 becomes "12" before
        // the function is looked up.
        std::snprintf(text, sizeof text, "%g", first->Num);
        name = text;
    } else if (first && first->Type == Q9T_STRING) {
        name = first->Str ? first->Str : "";
    } else {
        task->SetErrorMsg(kMsgPenME1E);
        return;
    }
    pen.MouseHandler.Clear();
    SetSpriteEvents(pen, 'm', 0);
    const std::string lower = Lower(name);
    const int count = ParameterCount(task, lower);
    if (count < 0) {
        task->SetErrorMsg(kMsgPenFND2, name.c_str(), "mouse");
        return;
    }
    if (count < 2 || count > 3) {
        task->SetErrorMsg(kMsgPenFNDM, name.c_str(), CountText(count).c_str());
        return;
    }
    pen.MouseHandler.Name = lower;
    pen.MouseHandler.Mask = mask;
    pen.MouseHandler.Call.reset(MakeHandlerCall(lower, count));
    SetSpriteEvents(pen, 'm', mask);
}

// Options that act on the carried sprites need some, and no canvas option before them.
bool SpriteOptionAllowed(PenArguments &args, TaskContext *task) {
    // Because arguments are applied as they are read, sprite="a", speed=50 passes: the pen carries
    // the sprite by the time speed= asks. In the reverse order the pen must have carried one
    // before the statement.
    if (args.CanvasRelated) {
        task->SetErrorMsg(kMsgPenCAS);
        return false;
    }
    args.SpriteRelated = true;
    if (task->Drawing->CurrentPen->SpriteCount() == 0) {
        task->SetErrorMsg(kMsgPenSAS);
        return false;
    }
    return true;
}

// Must name each option that ApplyArgument handles after this test; one left out is reported as
// unknown.
bool IsSpriteOption(const char *name) {
    for (const char *option : {"speed", "duration", "sfactor", "collision", "boundary", "mouse"}) {
        if (std::strcmp(name, option) == 0) return true;
    }
    return false;
}

// Evaluates one argument and passes it to the function for its option. Errors are left pending in
// the task, where ExecPen looks after each call.
void ApplyArgument(Q9_ObjNode *argument, PenArguments &args, TaskContext *task) {
    if (!IsOption(argument)) {
        task->SetErrorMsg(kMsgPenEq);
        return;
    }
    Q9_Value value;
    value = EvalExpr(argument->Right);
    if (!value.Ok()) return;
    const char *name = argument->Left->LowerName();
    if (value.IsAArray()) {
        task->SetErrorMsg(kMsgArrayInExpression);
        return;
    }
    // Lists are meant for sprite= and mouse= alone. This comes before the name is checked, so an
    // unknown option with a list is reported for the list.
    if (value.IsList() && std::strcmp(name, "sprite") != 0 && std::strcmp(name, "mouse") != 0) {
        task->SetErrorMsg(kMsgListInExpression);
        return;
    }
    if (std::strcmp(name, "name") == 0) return ApplyName(value, args, task);
    if (std::strcmp(name, "canvas") == 0) return ApplyCanvas(NumberFromValue(value), args, task);
    if (std::strcmp(name, "sprite") == 0) return ApplySprite(value, args, task);
    // Handled ahead of the sprite check, so radius= also works for a pen on a canvas and may stand
    // beside either kind of option.
    if (std::strcmp(name, "radius") == 0)
        return ApplyNumber(name, NumberFromValue(value), args, task);
    if (!IsSpriteOption(name)) {
        task->SetErrorMsg(kMsgBadEq, argument->Left->WrittenName());
        return;
    }
    if (!SpriteOptionAllowed(args, task)) return;
    if (std::strcmp(name, "mouse") == 0) return ApplyMouse(value, task);
    if (std::strcmp(name, "collision") == 0 || std::strcmp(name, "boundary") == 0)
        return ApplyHandler(name, value, task);
    ApplyNumber(name, NumberFromValue(value), args, task);
}

// The speed factor sets the animation period of the carried sprites: one frame for every
// 1 / factor pixels of travel.
void ApplySpeedFactor(Pen &pen) {
    // Both must be above zero. A pen set by duration= has Speed -1, so its sprites keep the period
    // they had.
    if (!(pen.SpeedFactor > 0 && pen.Speed > 0) || !pen.Surface) return;
    std::lock_guard<std::recursive_mutex> guard(pen.Surface->Lock());
    for (Sprite *sprite : pen.Carried) {
        const int frames = sprite->FrameCount();
        if (sprite->Cycle.Kind == CycleKind::None || frames == 0) continue;
        // With 4 frames, a factor of 0.1 and a speed of 50 the period is 4 / 5 * 1000 = 800 ms: 40
        // pixels of travel, one frame for every 10.
        sprite->Cycle.PeriodMs = frames / (pen.SpeedFactor * pen.Speed) * 1000;
    }
}

void ExecPen(Q9_Statement *statement, TaskContext *task) {
    PenArguments args;
    for (; args.Index < statement->NumArgs; ++args.Index) {
        ApplyArgument(statement->Args[args.Index], args, task);
        if (task->Error.Pending) return;
    }
    // Done after the loop because speed= and sfactor= may come in either order and both values are
    // needed. An error in a later argument returns before this, so the sprites then keep their old
    // period.
    if (args.SpeedApplied) ApplySpeedFactor(*task->Drawing->CurrentPen);
}

} // namespace

void RegisterPenStatement() {
    SetStatementExecutor(OP_PEN, ExecPen);
}

} // namespace q9
