// The built-ins that measure text in the canvas's font: sWidth and textBB.
#include "engine/drawing_engine.h"
#include "engine/pen_text.h"
#include "engine/task_pen.h"

#include "runtime/builtins.h"

#include "core/message_keys.h"
#include "core/obj_node.h"
#include "core/var.h"
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "graphics/text_bytes.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <mutex>

namespace q9 {

namespace {

// The pen with its canvas's font, or none after "biNCNVS" naming the built-in.
Pen *CanvasPen(TaskContext *task, const char *builtIn) {
    // The handle is what the built-ins measure with, so a pen without one is refused here. The
    // message is already recorded when null is returned; callers only have to answer Failure.
    Pen *pen = task->Drawing->CurrentPen;
    if (!pen || !pen->Handle) {
        task->SetErrorMsg(kMsgBiNCNVS, builtIn);
        return nullptr;
    }
    return pen;
}

// The argument is evaluated before the pen is checked, so a mistake in it is reported first. When
// the font cannot be selected the width is 0, not a failure.
Q9_Value BI_sWidth(Q9_ObjNode **args, int, TaskContext *task) {
    std::string text;
    if (!EvalString(args[0], text)) return Q9_Value::Failure();
    Pen *pen = CanvasPen(task, "sWidth");
    if (!pen) return Q9_Value::Failure();
    if (!SelectPenFont(*pen)) return Q9_Value::OfNumber(0);
    std::lock_guard<std::recursive_mutex> guard(pen->Surface->Lock());
    return Q9_Value::OfNumber(pen->Handle->Font->Width(ShownText(text)));
}

// Answers two corners, [[left, top], [right, bottom]], in program coordinates. With the centre at
// (200, 150), a box from (200, 150) to (260, 170) gives [[0, 0], [60, -20]]: the bottom has the
// smaller y because y points up.
Q9_Value BI_textBB(Q9_ObjNode **args, int, TaskContext *task) {
    std::string text;
    if (!EvalString(args[0], text)) return Q9_Value::Failure();
    Pen *pen = CanvasPen(task, "textBB");
    if (!pen) return Q9_Value::Failure();
    // The fallback when no font can be selected: an empty box at the pen's whole-pixel position,
    // so both corners are the same point.
    Q9_Rect box{pen->IX, pen->IY, pen->IX, pen->IY};
    if (SelectPenFont(*pen)) {
        std::lock_guard<std::recursive_mutex> guard(pen->Surface->Lock());
        // MeasureText is given the handle and not the pen, so the pen's position is rounded into
        // the handle first. The handle keeps this position afterwards.
        pen->Handle->X = PixelRound(pen->X);
        pen->Handle->Y = PixelRound(pen->Y);
        box = pen->Surface->MeasureText(*pen->Handle, text).Bounds;
    }
    const RunWorld &world = *task->World;
    auto point = [&world](int x, int y) {
        auto *list = new Q9_List;
        list->Append(Q9_Var::MakeNumber(x - world.CentreX));
        list->Append(Q9_Var::MakeNumber(world.CentreY - y));
        return list;
    };
    auto *corners = new Q9_List;
    corners->Append(Q9_Var::MakeList(point(box.Left, box.Top)));
    corners->Append(Q9_Var::MakeList(point(box.Right, box.Bottom)));
    return Q9_Value::OwningList(corners);
}

constexpr Q9_HandlerEntry kTextHandlers[] = {
    {"swidth", BI_sWidth},
    {"textbb", BI_textBB},
};

} // namespace

void RegisterTextBuiltIns() {
    RegisterHandlers(kTextHandlers, "RegisterTextBuiltIns");
}

} // namespace q9
