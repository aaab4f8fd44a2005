// A task's pen: the drawing pen with what the language adds to it, the task it belongs to and
// the event handlers of the sprites it carries. Every pen a program names is one (the engine's
// task-pen hooks and the Pen statement make them), so a Pen that a task or a sprite holds is a
// TaskPen.
#pragma once

#include "graphics/pen.h"

#include <memory>
#include <string>

namespace q9 {

class TaskContext;

// An event handler as a pen keeps it: the call of a program function (HandlerCallNode, see
// sprite_events.h), made once when the handler is set.
class PenHandlerCall {
public:
    virtual ~PenHandlerCall() = default;
};

struct PenHandler {
    std::string Name; // the function's name, lower case
    int Mask = 0;     // mouse events: which are reported (1..7)
    std::unique_ptr<PenHandlerCall> Call;
    bool Set() const { return Call != nullptr; }
    void Clear() { Name.clear(), Mask = 0, Call.reset(); }
};

class TaskPen : public Pen {
public:
    TaskPen(std::string name, RunSurface *surface, int centreX, int centreY, TaskContext *owner)
        : Pen(std::move(name), surface, centreX, centreY), Owner(owner) {}

    // The task the pen belongs to (the owner of the sprites it carries).
    TaskContext *Owner;
    // Event handlers of the carried sprites.
    PenHandler BoundaryHandler;
    PenHandler CollisionHandler;
    PenHandler MouseHandler;
};

// The task pen behind a pen that a task or a sprite holds.
inline TaskPen &AsTaskPen(Pen &pen) {
    return static_cast<TaskPen &>(pen);
}
inline const TaskPen &AsTaskPen(const Pen &pen) {
    return static_cast<const TaskPen &>(pen);
}

} // namespace q9
