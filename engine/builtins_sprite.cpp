// The built-ins that read sprites and the sprite side and text state of the task's pen:
// spriteAt, spritePen, penSprites, penSpeed, penDuration, penSFactor, penBoundary,
// penCollision, penMouse, textFont, textSize, textBold, textItalic, textUnderline, textDir.
#include "engine/drawing_engine.h"
#include "engine/pen_text.h"
#include "engine/task_pen.h"

#include "runtime/builtins.h"

#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/var.h"
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <cstdio>
#include <mutex>

namespace q9 {

namespace {

// The dereference relies on CreateTaskPens having given the task its Drawing and current pen;
// DestroyTaskPens clears both, so no built-in here may run after it.
TaskPen &CurrentPen(TaskContext *task) {
    return *task->Drawing->CurrentPen;
}

// A sprite's name: a string, or a number written as the Sprite statement writes it.
bool SpriteName(Q9_ObjNode *argument, std::string &name) {
    Q9_Value value;
    value = EvalExpr(argument);
    if (!value.Ok()) return false;
    if (value.IsNumber()) {
        char text[128];
        // The 94 significant digits do not shorten a fraction: 3 gives "3", but 0.1 gives its long
        // binary expansion, so both sides must keep this format for names to match. With sign,
        // point and exponent the text still fits in 128 characters.
        std::snprintf(text, sizeof text, "%.94g", value.Num());
        name = text;
    } else if (value.IsString()) {
        // A null string becomes the empty name, because a std::string must not be assigned a null
        // pointer.
        name = value.Str() ? value.Str() : "";
    }
    return true;
}

// Answers [x, y] in program coordinates, or an empty list when there is no surface or no sprite of
// that name. With the centre at (200, 150), a sprite at surface point (250, 100) gives [50, 50].
Q9_Value BI_spriteAt(Q9_ObjNode **args, int, TaskContext *task) {
    std::string name;
    if (!SpriteName(args[0], name)) return Q9_Value::Failure();
    auto *list = new Q9_List;
    if (RunSurface *surface = task->World->Surface.get()) {
        // FindSprite returns a pointer into the surface's data, so the lock is held until both
        // coordinates are read. The name is evaluated before this, which keeps program expressions
        // from running under the lock.
        std::lock_guard<std::recursive_mutex> guard(surface->Lock());
        if (const Sprite *sprite = surface->FindSprite(name)) {
            list->Append(Q9_Var::MakeNumber(sprite->X - task->World->CentreX));
            list->Append(Q9_Var::MakeNumber(task->World->CentreY - sprite->Y));
        }
    }
    return Q9_Value::OwningList(list);
}

// Answers "?" when there is no surface, no such sprite, or a sprite without an owner pen.
Q9_Value BI_spritePen(Q9_ObjNode **args, int, TaskContext *task) {
    std::string name;
    if (!SpriteName(args[0], name)) return Q9_Value::Failure();
    std::string owner = "?";
    if (RunSurface *surface = task->World->Surface.get()) {
        std::lock_guard<std::recursive_mutex> guard(surface->Lock());
        const Sprite *sprite = surface->FindSprite(name);
        // The owner's name is copied while the lock is held, since the answer is built after the
        // lock is released.
        if (sprite && sprite->OwnerPen) owner = sprite->OwnerPen->Name;
    }
    return Q9_Value::CopyOfText(owner);
}

Q9_Value BI_penSprites(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).SpriteCount());
}

Q9_Value BI_penSpeed(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).Speed);
}

Q9_Value BI_penDuration(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).Duration);
}

Q9_Value BI_penSFactor(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).SpeedFactor);
}

// Shared by penBoundary and penCollision: a handler's name is given only while the pen has at
// least one sprite, so a handler that is set on a pen without sprites reads as "".
Q9_Value HandlerName(const TaskPen &pen, const PenHandler &handler) {
    return Q9_Value::CopyOfText(pen.SpriteCount() > 0 && handler.Set() ? handler.Name : "");
}

Q9_Value BI_penBoundary(Q9_ObjNode **, int, TaskContext *task) {
    const TaskPen &pen = CurrentPen(task);
    return HandlerName(pen, pen.BoundaryHandler);
}

Q9_Value BI_penCollision(Q9_ObjNode **, int, TaskContext *task) {
    const TaskPen &pen = CurrentPen(task);
    return HandlerName(pen, pen.CollisionHandler);
}

// Answers [name, mask], or an empty list when no handler is set. Unlike HandlerName, this does not
// look at the number of sprites.
Q9_Value BI_penMouse(Q9_ObjNode **, int, TaskContext *task) {
    const TaskPen &pen = CurrentPen(task);
    auto *list = new Q9_List;
    if (pen.MouseHandler.Set()) {
        list->Append(Q9_Var::MakeString(pen.MouseHandler.Name));
        list->Append(Q9_Var::MakeNumber(pen.MouseHandler.Mask));
    }
    return Q9_Value::OwningList(list);
}

Q9_Value BI_textFont(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::CopyOfText(PenFontFace(CurrentPen(task)));
}

Q9_Value BI_textSize(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).FontSize);
}

Q9_Value BI_textBold(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).Bold ? 1 : 0);
}

Q9_Value BI_textItalic(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).Italic ? 1 : 0);
}

Q9_Value BI_textUnderline(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).Underline ? 1 : 0);
}

// The kind of the answer varies: the string "auto" when the direction is automatic, else the
// stored direction as a number.
Q9_Value BI_textDir(Q9_ObjNode **, int, TaskContext *task) {
    const Pen &pen = CurrentPen(task);
    if (pen.TextAutoDirection) return Q9_Value::CopyOfText("auto");
    return Q9_Value::OfNumber(pen.TextDirection);
}

// The keys are written in lower case, unlike the mixed-case names of the functions; a new built-in
// of this file needs its entry here to be registered.
constexpr Q9_HandlerEntry kSpriteHandlers[] = {
    {"spriteat", BI_spriteAt},       {"spritepen", BI_spritePen},
    {"pensprites", BI_penSprites},   {"penspeed", BI_penSpeed},
    {"penduration", BI_penDuration}, {"pensfactor", BI_penSFactor},
    {"penboundary", BI_penBoundary}, {"pencollision", BI_penCollision},
    {"penmouse", BI_penMouse},       {"textfont", BI_textFont},
    {"textsize", BI_textSize},       {"textbold", BI_textBold},
    {"textitalic", BI_textItalic},   {"textunderline", BI_textUnderline},
    {"textdir", BI_textDir},
};

} // namespace

// RegisterDrawingEngine calls this inside its call_once, so the table is registered once per
// process.
void RegisterSpriteBuiltIns() {
    RegisterHandlers(kSpriteHandlers, "RegisterSpriteBuiltIns");
}

} // namespace q9
