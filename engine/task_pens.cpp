/*
 * Keeps a task's pens in its table by name, ties sprites to them, and answers what a gliding pen
 * asks of its task between steps. The tie between pen and sprite is stored on both sides, in the
 * pen's Carried list and the sprite's OwnerPen, so both are changed together under the surface
 * lock and the task manager's lock. The pen's handlers decide which event flags a sprite gets when
 * it is picked up, and releasing it clears them. A pen has to be in the table before it can be
 * found by name, and selecting it prepares its canvas or places its sprites.
 */
#include "engine/task_pens.h"

#include "engine/pen_text.h"

#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/var.h"
#include "engine/sprite_events.h"
#include "engine/task_pen.h"
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"
#include "runtime/task_manager.h"

#include <mutex>

namespace q9 {

namespace {

// The surface lock, then the task manager's lock of the pen's task.
class OwnerLocks {
public:
    // Event delivery takes the two locks in this same order; taking them the other way round could
    // deadlock with the refresh thread. A pen without a surface or a task manager simply skips
    // that lock.
    explicit OwnerLocks(Pen &pen) {
        if (pen.Surface) surface = std::unique_lock<std::recursive_mutex>(pen.Surface->Lock());
        TaskContext *task = AsTaskPen(pen).Owner;
        if (task && task->World && task->World->Tasks)
            manager = std::unique_lock<std::recursive_mutex>(task->World->Tasks->Lock);
    }

private:
    // Members are destroyed in reverse order, so the manager's lock is released before the
    // surface's.
    std::unique_lock<std::recursive_mutex> surface;
    std::unique_lock<std::recursive_mutex> manager;
};

} // namespace

// The check point is entered only when a request waits, and its answer then decides whether the
// glide goes on. Otherwise only a pending error ends it.
bool TaskGlidePace::Step() {
    return task.HasRequest() ? task.CheckPoint(task.CurrentStatement) : !task.Error.Pending;
}

bool TaskGlidePace::TakeEndRequest() {
    return task.Events.TakeHandlerResult();
}

double TaskGlidePace::PausedMs() const {
    return task.PausedMs;
}

// Gives null when the task has no pens yet, the name is unknown or the cell holds something other
// than a pen.
TaskPen *FindTaskPen(TaskContext *task, const std::string &name) {
    if (!task->Drawing || !task->Drawing->Pens) return nullptr;
    Q9_Var *cell = task->Drawing->Pens->Peek(name);
    return cell && cell->Type == Q9T_PEN ? static_cast<TaskPen *>(cell->Ptr) : nullptr;
}

// The table's cell owns the new pen and the caller only borrows the pointer. Unlike the lookup and
// the removal, this needs the task's drawing state and pen table to exist already.
TaskPen *MakeTaskPen(TaskContext *task, const std::string &name) {
    const RunWorld &world = *task->World;
    auto *pen = new TaskPen(name, world.Surface.get(), world.CentreX, world.CentreY, task);
    Q9_Var *cell = Q9_Var::MakeCleared();
    cell->SetObject(Q9T_PEN, pen);
    task->Drawing->Pens->Set(name, cell, true, true);
    return pen;
}

void RemoveTaskPen(TaskContext *task, const std::string &name) {
    if (task->Drawing && task->Drawing->Pens) task->Drawing->Pens->Remove(name);
}

// A pen without sprites draws on a canvas and needs a handle; a pen with sprites moves them to its
// own position instead.
void SelectPen(TaskContext *task, TaskPen *pen) {
    task->Drawing->CurrentPen = pen;
    if (pen->SpriteCount() == 0) {
        if (!pen->Handle && pen->Surface) {
            LayerResult why;
            // If attaching fails, the pen is still selected but stays without a handle, so the
            // next selection tries again.
            if (CanvasHandle *handle = pen->Surface->Attach(pen->CanvasZ, why)) {
                pen->Handle = handle;
                pen->CanvasZInUse = pen->CanvasZ;
            }
        }
        pen->RefreshHandle();
        return;
    }
    pen->PlaceSprites(PixelRound(pen->X), PixelRound(pen->Y));
}

// Cuts the tie without deleting the sprites. Flags, mouse mask and offsets are reset because they
// came from the pen and its other sprites.
void ReleaseSprites(Pen &pen) {
    if (pen.Carried.empty()) return;
    OwnerLocks locks(pen);
    for (Sprite *sprite : pen.Carried) {
        sprite->OwnerPen = nullptr;
        sprite->CollisionOn = sprite->BoundaryOn = false;
        sprite->MouseMask = 0;
        sprite->OffsetX = sprite->OffsetY = 0;
    }
    pen.Carried.clear();
}

// Only appends to the list, so a sprite that another pen carries has to be released first. It
// takes its visibility from whether the pen is down.
void CarrySprite(Pen &pen, Sprite &sprite) {
    OwnerLocks locks(pen);
    const TaskPen &owner = AsTaskPen(pen);
    sprite.OwnerPen = &pen;
    sprite.Visible = pen.Down;
    sprite.Changed = true;
    sprite.CollisionOn = owner.CollisionHandler.Set();
    sprite.BoundaryOn = owner.BoundaryHandler.Set();
    sprite.MouseMask = static_cast<uint8_t>(owner.MouseHandler.Set() ? owner.MouseHandler.Mask : 0);
    pen.Carried.push_back(&sprite);
}

// Updates the sprites already carried when a handler changes: 'b' and 'c' switch a flag, and any
// other kind stores value as the mouse mask.
void SetSpriteEvents(Pen &pen, char kind, int value) {
    OwnerLocks locks(pen);
    for (Sprite *sprite : pen.Carried) {
        if (kind == 'b')
            sprite->BoundaryOn = value != 0;
        else if (kind == 'c')
            sprite->CollisionOn = value != 0;
        else
            sprite->MouseMask = static_cast<uint8_t>(value);
    }
}

// The caller owns the result. Each placeholder is a real node because the event delivery deletes
// it when putting in the actual argument.
PenHandlerCall *MakeHandlerCall(const std::string &lowerName, int params) {
    auto *call = new HandlerCallNode;
    call->Node.SetName(lowerName.c_str());
    // Without parameters the array still gets one slot, while NumItems stays 0.
    call->Node.Items = new Q9_ObjNode *[static_cast<size_t>(params > 0 ? params : 1)];
    for (int i = 0; i < params; ++i)
        call->Node.Items[i] = Q9_ObjNode::MakeNumber(0);
    call->Node.NumItems = params;
    return call;
}

} // namespace q9
