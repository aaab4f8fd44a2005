// Sprite events between the refresh thread and the tasks: the hand-over (on the refresh thread,
// under the surface lock and then the task manager's lock) and the handler call (on the owner
// task's thread, at its next check point).
//
// Handlers are called with the event's data in the places of their parameters:
//   boundary:  direction back inside, the sprite's name
//   collision: direction away from the contact, the other sprite's name, the own sprite's name
//   mouse:     1 entered / 2 left / 0 neither, the changed buttons (1 right, 2 left), the name
// A boundary or collision handler's sprite gets its events again when the handler returns; a
// handler that returns a true value ends the pen movement in progress.
#include "engine/sprite_events.h"

#include "core/obj_node.h"
#include "core/value_ops.h"
#include "engine/task_pen.h"
#include "engine/task_pens.h"
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "runtime/calls.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"
#include "runtime/task_manager.h"

#include <memory>
#include <mutex>

namespace q9 {

namespace {

class TaskEventSink : public SpriteEventSink {
public:
    bool Boundary(Sprite &sprite, double direction) override {
        return Hand(sprite, REQ_BOUNDARY, direction, nullptr, 0, 0);
    }
    bool Collision(Sprite &sprite, Sprite &other, double direction) override {
        return Hand(sprite, REQ_COLLISION, direction, &other, 0, 0);
    }
    bool Mouse(Sprite &sprite, int code, int buttons) override {
        return Hand(sprite, REQ_MOUSE, 0, nullptr, code, buttons);
    }

private:
    // A collision event may wait behind the event the task is busy with: both sprites of a
    // colliding pair that one task owns are then heard of, the second once the first one's
    // handler has returned. A refused event comes again in a later cycle, which would let the
    // first of the pair get in ahead of the second every time.
    static bool Hand(Sprite &sprite, int request, double direction, const Sprite *other, int code,
                     int buttons) {
        if (!sprite.OwnerPen) return false;
        TaskContext *task = AsTaskPen(*sprite.OwnerPen).Owner;
        if (!task || !task->World->Tasks) return false;
        std::lock_guard<std::recursive_mutex> manager(task->World->Tasks->Lock);
        Q9_SpriteEvent event;
        event.Direction = direction;
        event.Sprite = sprite.Name;
        event.Other = other ? other->Name : std::string();
        event.MouseCode = code;
        event.MouseButtons = buttons;
        const EventOffer offer = task->Events.Offer(request, event, request == REQ_COLLISION);
        const bool taken = offer == EventOffer::Placed || offer == EventOffer::Waiting;
        // A taken boundary or collision event holds the sprite's events of its kind until its
        // handler has returned (EnableAgain).
        if (taken && request == REQ_BOUNDARY) sprite.BoundaryOn = false;
        if (taken && request == REQ_COLLISION) sprite.CollisionOn = false;
        return taken || (request == REQ_MOUSE && offer == EventOffer::Stopping);
    }
};

TaskEventSink g_sink;

// The handler of a sprite event's kind, or none for a request that is no sprite event.
PenHandler *HandlerOf(TaskPen &pen, int request) {
    switch (request) {
    case REQ_BOUNDARY:
        return &pen.BoundaryHandler;
    case REQ_COLLISION:
        return &pen.CollisionHandler;
    case REQ_MOUSE:
        return &pen.MouseHandler;
    default:
        return nullptr;
    }
}

// The arguments of the handler call, in parameter order.
void FillArguments(Q9_ObjNode &call, int request, const Q9_SpriteEvent &event) {
    for (int i = 0; i < call.NumItems; ++i) {
        Q9_ObjNode *argument = nullptr;
        if (request == REQ_MOUSE) {
            argument = i == 0   ? Q9_ObjNode::MakeNumber(event.MouseCode)
                       : i == 1 ? Q9_ObjNode::MakeNumber(event.MouseButtons)
                                : Q9_ObjNode::MakeString(event.Sprite);
        } else if (i == 0) {
            argument = Q9_ObjNode::MakeNumber(event.Direction);
        } else if (request == REQ_BOUNDARY) {
            argument = Q9_ObjNode::MakeString(event.Sprite);
        } else {
            argument = Q9_ObjNode::MakeString(i == 1 ? event.Other : event.Sprite);
        }
        delete call.Items[i];
        call.Items[i] = argument;
    }
}

bool Truth(const Q9_Value &result) {
    return result.IsScalar() && result.AsNumber() != 0;
}

// The sprite's boundary or collision events come back once its handler has returned, if the
// pen still carries it and still has the handler.
void EnableAgain(TaskContext *task, TaskPen *pen, int request, const std::string &name) {
    RunSurface *surface = task->World->Surface.get();
    std::lock_guard<std::recursive_mutex> guard(surface->Lock());
    std::lock_guard<std::recursive_mutex> manager(task->World->Tasks->Lock);
    Sprite *sprite = surface->FindSprite(name);
    if (!sprite || sprite->OwnerPen != pen) return;
    if (request == REQ_BOUNDARY) sprite->BoundaryOn = pen->BoundaryHandler.Set();
    if (request == REQ_COLLISION) sprite->CollisionOn = pen->CollisionHandler.Set();
}

void RunEvent(TaskContext *task, int request, const Q9_SpriteEvent &event) {
    RunSurface *surface = task->World->Surface.get();
    if (!surface || !task->World->Tasks) return;
    TaskPen *pen = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(surface->Lock());
        Sprite *sprite = surface->FindSprite(event.Sprite);
        if (sprite && sprite->OwnerPen && AsTaskPen(*sprite->OwnerPen).Owner == task)
            pen = &AsTaskPen(*sprite->OwnerPen);
    }
    if (!pen) return;
    const PenHandler *found = HandlerOf(*pen, request);
    if (!found || !found->Set()) return;
    const PenHandler &handler = *found;
    // A call of its own: the handler may change the pen's handlers while it runs.
    const int params = static_cast<const HandlerCallNode &>(*handler.Call).Node.NumItems;
    std::unique_ptr<PenHandlerCall> call(MakeHandlerCall(handler.Name, params));
    Q9_ObjNode &node = static_cast<HandlerCallNode &>(*call).Node;
    FillArguments(node, request, event);
    const Q9_Value result = CallValue(&node, task);
    if (!task->Error.Pending) task->Events.SetHandlerResult(Truth(result));
    if (request != REQ_MOUSE) EnableAgain(task, pen, request, event.Sprite);
}

} // namespace

SpriteEventSink &TaskSpriteEvents() {
    return g_sink;
}

void RunSpriteEvent(TaskContext *task, int request, const Q9_SpriteEvent &event) {
    RunEvent(task, request, event);
}

} // namespace q9
