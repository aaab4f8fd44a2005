#include "engine/drawing_engine.h"

#include "core/var.h"
#include "engine/sprite_events.h"
#include "engine/task_pen.h"
#include "engine/task_pens.h"
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <memory>
#include <mutex>

namespace q9 {

namespace {

// A pen gives its sprites free before it goes.
void DestroyPen(void *object) {
    auto *pen = static_cast<TaskPen *>(object);
    ReleaseSprites(*pen);
    delete pen;
}

// Every task has a table of pens, with the pen named "" as its current pen.
void CreateTaskPens(TaskContext *task) {
    task->Drawing = new TaskDrawing;
    task->Drawing->Pens = new Q9_VarTable(16);
    task->Drawing->CurrentPen = MakeTaskPen(task, "");
}

// The pens give back their canvases.
void DestroyTaskPens(TaskContext *task) {
    if (!task->Drawing) return; // made before the engine's hooks were set
    task->Drawing->CurrentPen = nullptr;
    delete task->Drawing->Pens;
    delete task->Drawing;
    task->Drawing = nullptr;
}

// The pen of a task that starts alone is attached to the default canvas at its Z.
void AttachStartPen(TaskContext *task) {
    Pen *pen = task->Drawing->CurrentPen;
    if (!pen || !pen->Surface) return;
    // Attaching places the drawing position at the pen; nothing is drawn yet.
    pen->AttachCanvas(pen->CanvasZ);
}

void DestroySurface(RunSurface *surface) {
    delete surface;
}

} // namespace

void RegisterDrawingEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        Q9_SetObjectDestroyer(Q9T_PEN, &DestroyPen);
        SetTaskPenHooks({&CreateTaskPens, &AttachStartPen, &DestroyTaskPens, &RunSpriteEvent});
        RegisterPenStatements();
        RegisterPenStatement();
        RegisterPictureStatements();
        RegisterSpriteStatement();
        RegisterFillStatement();
        RegisterTextStatements();
        RegisterTextBuiltIns();
        RegisterImportStatement();
        RegisterSoundStatement();
        RegisterHostBuiltIns();
        RegisterSpriteBuiltIns();
        RegisterCanvasStatements();
        RegisterPenBuiltIns();
    });
}

bool CreateRunSurface(RunWorld &world, int width, int height, WindowSink *sink) {
    auto surface = std::make_unique<RunSurface>(width, height, sink);
    if (!surface->Valid()) return false;
    world.WorldWidth = width;
    world.WorldHeight = height;
    world.CentreX = width / 2;
    world.CentreY = height / 2;
    surface->SetEventSink(&TaskSpriteEvents());
    surface->StartRefresh();
    // A new program draws on a white canvas at Z 0 through which the background shows.
    surface->CreateCanvas(0, 0xFFFFFF, 0xFFFFFF);
    world.Surface = RunWorld::SurfaceHolder(surface.release(), &DestroySurface);
    return true;
}

} // namespace q9
