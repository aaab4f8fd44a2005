// A task's pen: the drawing pen with what the language adds to it, the task it belongs to and
// the event handlers of the sprites it carries. The engine makes every pen of a task as one
// (its task-pen hooks, the Pen and Picture statements), so a pen that the engine finds on a task
// or carrying a sprite of a run is a TaskPen; graphics/ knows only the Pen.
#pragma once

#include "graphics/pen.h"

#include <memory>
#include <string>
#include <vector>

namespace q9 {

class Q9_VarTable;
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

// The outline a Fill collects while it is open: the pen reports its path to it.
class FillRecorder final : public PathRecorder {
public:
    void Record(const Q9_PathRecord &record) override { Path.push_back(record); }
    std::vector<Q9_PathRecord> Path;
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

    // The Fill statement open on the pen, if any: while it is open the pen's path goes to it,
    // starting with 'start'. CloseFill hands the path collected over.
    bool FillOpen() const { return Recorder == &fill; }
    void OpenFill(const Q9_PathRecord &start) {
        fill.Path.assign(1, start);
        Recorder = &fill;
    }
    std::vector<Q9_PathRecord> CloseFill() {
        Recorder = nullptr;
        std::vector<Q9_PathRecord> path = std::move(fill.Path);
        fill.Path.clear();
        return path;
    }

private:
    FillRecorder fill;
};

// What paces the glides of a task's pen: between steps the task serves its requests (a stop, a
// pause, events) at a check point, a handler that returned a true value ends the glide, and the
// time the task spent paused is left out. The statements that move a pen give one to the move.
class TaskGlidePace final : public GlidePace {
public:
    explicit TaskGlidePace(TaskContext &owner) : task(owner) {}
    bool Step() override;
    bool TakeEndRequest() override;
    double PausedMs() const override;

private:
    TaskContext &task;
};

// A task's pens by name (type-12 cells, owned), among them the pen named "" that every task
// starts with, and the pen that movement statements use.
struct TaskDrawing {
    Q9_VarTable *Pens = nullptr;
    TaskPen *CurrentPen = nullptr;
};

// The task pen behind a pen that a task or a sprite holds.
inline TaskPen &AsTaskPen(Pen &pen) {
    return static_cast<TaskPen &>(pen);
}
inline const TaskPen &AsTaskPen(const Pen &pen) {
    return static_cast<const TaskPen &>(pen);
}

} // namespace q9
