// The built-ins that read the task's pen, the surface and the mouse: x, y, xy, at, dir, dirTo,
// distanceTo, recoilDir, penName, penUp, penWidth, penRadius, penCanvas, rgb, bg_rgb, width,
// height, mouse, mouseAt, mouseButton, mouseCursor.
//
// Positions are given in program coordinates: the origin at the centre of the drawing area,
// y pointing up.
#include "engine/drawing_engine.h"

#include "runtime/builtins.h"

#include "core/cmd_table.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/var.h"
#include "engine/colour.h"
#include "engine/task_pen.h"
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <cmath>
#include <initializer_list>

namespace q9 {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

Q9_Value NumberList(std::initializer_list<double> numbers) {
    auto *list = new Q9_List;
    for (double n : numbers)
        list->Append(Q9_Var::MakeNumber(n));
    return Q9_Value::OwningList(list);
}

Pen &CurrentPen(TaskContext *task) {
    return *task->Drawing->CurrentPen;
}

double ProgramX(const TaskContext *task, double surfaceX) {
    return surfaceX - task->World->CentreX;
}

double ProgramY(const TaskContext *task, double surfaceY) {
    return task->World->CentreY - surfaceY;
}

Q9_Value BI_x(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(ProgramX(task, CurrentPen(task).X));
}

Q9_Value BI_y(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(ProgramY(task, CurrentPen(task).Y));
}

Q9_Value BI_xy(Q9_ObjNode **, int, TaskContext *task) {
    const Pen &pen = CurrentPen(task);
    return NumberList({ProgramX(task, pen.X), ProgramY(task, pen.Y)});
}

Q9_Value BI_at(Q9_ObjNode **, int, TaskContext *task) {
    const Pen &pen = CurrentPen(task);
    return NumberList({ProgramX(task, pen.X), ProgramY(task, pen.Y), pen.Direction});
}

Q9_Value BI_dir(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).Direction);
}

// The differences from the pen to the point of the two arguments.
bool Offset(Q9_ObjNode **args, TaskContext *task, double &dx, double &dy) {
    double x = 0, y = 0;
    if (!EvalNumber(args[0], x) || !EvalNumber(args[1], y)) return false;
    const Pen &pen = CurrentPen(task);
    dx = x - ProgramX(task, pen.X);
    dy = y - ProgramY(task, pen.Y);
    return true;
}

Q9_Value BI_dirTo(Q9_ObjNode **args, int, TaskContext *task) {
    double dx = 0, dy = 0;
    if (!Offset(args, task, dx, dy)) return Q9_Value::Failure();
    double degrees = std::atan2(dy, dx) * kDegreesPerRadian;
    if (degrees < 0) degrees += 360;
    return Q9_Value::OfNumber(degrees);
}

Q9_Value BI_distanceTo(Q9_ObjNode **args, int, TaskContext *task) {
    double dx = 0, dy = 0;
    if (!Offset(args, task, dx, dy)) return Q9_Value::Failure();
    return Q9_Value::OfNumber(std::hypot(dx, dy));
}

// The direction to bounce off a boundary whose direction is d: a reflection when the pen
// meets it head on, a small turn when it grazes it.
double RecoilDirection(double d, double heading) {
    double c = d + 720 - heading;
    if (c > 360) {
        c = std::fmod(c, 360.0);
        if (c == 0) c = 360;
    }
    if (c >= 100 && c <= 260) return (d - heading) * 2 - 180;
    if (c >= 80 && c <= 100) return 15;
    if (c >= 260 && c <= 280) return -15;
    return 0;
}

Q9_Value BI_recoilDir(Q9_ObjNode **args, int, TaskContext *task) {
    double d = 0;
    if (!EvalNumber(args[0], d)) return Q9_Value::Failure();
    if (!std::isfinite(d)) return Q9_Value::OfNumber(0);
    return Q9_Value::OfNumber(RecoilDirection(d, CurrentPen(task).Direction));
}

Q9_Value BI_penName(Q9_ObjNode **, int, TaskContext *task) {
    const std::string &name = CurrentPen(task).Name;
    return Q9_Value::CopyOfText(name == ":" ? "" : name);
}

Q9_Value BI_penUp(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).Down ? 0 : 1);
}

Q9_Value BI_penWidth(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPen(task).Width);
}

// In curve mode the radius of the circle followed, else the radius of rounded turns.
Q9_Value BI_penRadius(Q9_ObjNode **, int, TaskContext *task) {
    const Pen &pen = CurrentPen(task);
    return Q9_Value::OfNumber(pen.Straight ? pen.TurnRadius : pen.CurveRadius);
}

Q9_Value BI_penCanvas(Q9_ObjNode **, int, TaskContext *task) {
    const Pen &pen = CurrentPen(task);
    if (pen.SpriteCount() > 0) return Q9_Value::OfText("");
    return Q9_Value::OfNumber(pen.CanvasZ);
}

Q9_Value BI_rgb(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OwningList(ColourList(CurrentPen(task).Colour));
}

Q9_Value BI_bg_rgb(Q9_ObjNode **, int, TaskContext *task) {
    RunSurface *surface = task->World->Surface.get();
    return Q9_Value::OwningList(ColourList(surface ? surface->Background() : 0xFFFFFF));
}

Q9_Value BI_width(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(task->World->WorldWidth);
}

Q9_Value BI_height(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(task->World->WorldHeight);
}

// The mouse in program coordinates (the centre when the run has no surface).
void MousePlace(TaskContext *task, double &x, double &y) {
    RunSurface *surface = task->World->Surface.get();
    if (surface) surface->ReadMouse();
    x = surface ? ProgramX(task, surface->MouseX()) : 0;
    y = surface ? ProgramY(task, surface->MouseY()) : 0;
}

// The buttons as the host set them or the window reports them.
int MouseButtons(TaskContext *task) {
    RunSurface *surface = task->World->Surface.get();
    return surface ? surface->MouseButtons() : task->World->MouseButtons.load();
}

Q9_Value BI_mouse(Q9_ObjNode **, int, TaskContext *task) {
    double x = 0, y = 0;
    MousePlace(task, x, y);
    return NumberList({x, y, static_cast<double>(MouseButtons(task))});
}

Q9_Value BI_mouseAt(Q9_ObjNode **, int, TaskContext *task) {
    double x = 0, y = 0;
    MousePlace(task, x, y);
    return NumberList({x, y});
}

Q9_Value BI_mouseButton(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(MouseButtons(task));
}

Q9_Value BI_mouseCursor(Q9_ObjNode **args, int, TaskContext *task) {
    double shape = 0;
    if (!EvalNumber(args[0], shape)) return Q9_Value::Failure();
    RunSurface *surface = task->World->Surface.get();
    const int previous = surface ? surface->SetCursor(PixelRound(shape)) : CURSOR_ARROW;
    return Q9_Value::OfNumber(previous);
}

constexpr Q9_HandlerEntry kPenHandlers[] = {
    {"x", BI_x},
    {"y", BI_y},
    {"xy", BI_xy},
    {"at", BI_at},
    {"dir", BI_dir},
    {"dirto", BI_dirTo},
    {"distanceto", BI_distanceTo},
    {"recoildir", BI_recoilDir},
    {"penname", BI_penName},
    {"penup", BI_penUp},
    {"penwidth", BI_penWidth},
    {"penradius", BI_penRadius},
    {"pencanvas", BI_penCanvas},
    {"rgb", BI_rgb},
    {"bg_rgb", BI_bg_rgb},
    {"width", BI_width},
    {"height", BI_height},
    {"mouse", BI_mouse},
    {"mouseat", BI_mouseAt},
    {"mousebutton", BI_mouseButton},
    {"mousecursor", BI_mouseCursor},
};

} // namespace

void RegisterPenBuiltIns() {
    RegisterHandlers(kPenHandlers, "RegisterPenBuiltIns");
}

} // namespace q9
