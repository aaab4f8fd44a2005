// The built-ins that reach the window of the run: hwnd, hdc, HI_ComboCreate, HI_ComboAdd,
// HI_ComboSelect, HI_ComboSelected. Without a window they answer from a model of the window
// (handles 0, a combo box without a widget).
#include "engine/drawing_engine.h"

#include "runtime/builtins.h"

#include "core/obj_node.h"
#include "core/var.h"
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "platform/host_window.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

namespace q9 {

namespace {

// Room the combo box keeps below its field for the drop-down list.
constexpr int kDropDownHeight = 130;

// Calls 'use' with the run's window (a world without a surface, as in tests of the language
// alone, has a window model of its own). The surface lock is held meanwhile: a host that lets
// go of its run detaches the window under that lock and may free it at once after.
template <typename Use> auto WithHost(TaskContext *task, Use use) {
    static HostWindow none;
    RunSurface *surface = task->World->Surface.get();
    if (!surface) return use(none);
    std::lock_guard<std::recursive_mutex> guard(surface->Lock());
    return use(surface->Host());
}

Q9_Value BI_hwnd(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(
        static_cast<double>(WithHost(task, [](HostWindow &host) { return host.NativeWindow(); })));
}

Q9_Value BI_hdc(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(static_cast<double>(
        WithHost(task, [](HostWindow &host) { return host.NativeDrawingContext(); })));
}

Q9_Value BI_HI_ComboCreate(Q9_ObjNode **args, int, TaskContext *task) {
    double n[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!EvalNumber(args[i], n[i])) return Q9_Value::Failure();
    }
    // The top-left corner is a program point: x from the centre, y upwards.
    const int left = PixelRound(n[0] + task->World->CentreX);
    const int top = PixelRound(task->World->CentreY - n[1]);
    const Q9_Rect area{left, top, PixelRound(left + n[2]),
                       PixelRound(top + n[3] + kDropDownHeight)};
    WithHost(task, [&area](HostWindow &host) { host.ComboCreate(area); });
    return Q9_Value::OfNumber(0);
}

Q9_Value BI_HI_ComboAdd(Q9_ObjNode **args, int, TaskContext *task) {
    std::string item;
    if (!EvalString(args[0], item)) return Q9_Value::Failure();
    WithHost(task, [&item](HostWindow &host) { host.ComboAdd(item); });
    return Q9_Value::OfNumber(0);
}

Q9_Value BI_HI_ComboSelect(Q9_ObjNode **args, int, TaskContext *task) {
    double index = 0;
    if (!EvalNumber(args[0], index)) return Q9_Value::Failure();
    const int selected = PixelRound(index);
    WithHost(task, [selected](HostWindow &host) { host.ComboSelect(selected); });
    return Q9_Value::OfNumber(0);
}

Q9_Value BI_HI_ComboSelected(Q9_ObjNode **, int, TaskContext *task) {
    return Q9_Value::OfNumber(
        WithHost(task, [](HostWindow &host) { return host.ComboSelected(); }));
}

constexpr Q9_HandlerEntry kHostHandlers[] = {
    {"hwnd", BI_hwnd},
    {"hdc", BI_hdc},
    {"hi_combocreate", BI_HI_ComboCreate},
    {"hi_comboadd", BI_HI_ComboAdd},
    {"hi_comboselect", BI_HI_ComboSelect},
    {"hi_comboselected", BI_HI_ComboSelected},
};

} // namespace

void RegisterHostBuiltIns() {
    RegisterHandlers(kHostHandlers, "RegisterHostBuiltIns");
}

} // namespace q9
