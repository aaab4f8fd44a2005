// The Picture block and the Stamp statement.
//
// Picture name [, dir=D] [, frame=N] [, invisible=[r,g,b]] [, scale=[sx,sy]]: the indented
// lines below run with a hidden pen on the scratch canvas (shared by every task, held by one at
// a time); what they drew is cut out as one frame of the picture. An error in the body stops
// the body, but the frame is still cut and the task's pen restored.
//
// Stamp name [, frame=N]: prints a frame of the picture, chosen by the pen's heading, on the
// pen's canvas at the pen's place.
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
#include "platform/clock.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/statement_runner.h"
#include "runtime/task_context.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace q9 {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
// A task waiting for the scratch canvas looks again this often.
constexpr int kScratchWaitMs = 10;

struct PictureOptions {
    double Direction = 0;
    int Frame = 0;
    uint32_t Invisible = kWhite;
    double ScaleX = 1;
    double ScaleY = 1;
};

bool ReadPictureOption(Q9_ObjNode *argument, PictureOptions &options, TaskContext *task) {
    if (!IsOption(argument)) {
        task->SetErrorMsg(kMsgPicEq);
        return false;
    }
    Q9_Value value;
    value = EvalExpr(argument->Right);
    if (!value.Ok()) return false;
    if (value.IsAArray()) {
        task->SetErrorMsg(kMsgArrayInExpression);
        return false;
    }
    const char *name = argument->Left->LowerName();
    if (std::strcmp(name, "invisible") == 0)
        return ReadColourOption(value, "invisible", options.Invisible, task);
    if (std::strcmp(name, "scale") == 0)
        return ReadScaleOption(value, "PICTURE", options.ScaleX, options.ScaleY, task);
    const bool isDir = std::strcmp(name, "dir") == 0;
    if (!isDir && std::strcmp(name, "frame") != 0) {
        task->SetErrorMsg(kMsgBadEq, argument->Left->WrittenName());
        return false;
    }
    if (value.IsList()) {
        task->SetErrorMsg(kMsgListInExpression);
        return false;
    }
    const double number = NumberFromValue(value);
    if (!std::isfinite(number)) {
        task->SetErrorMsg(kMsgBigNum, number);
        return false;
    }
    if (isDir)
        options.Direction = number;
    else
        options.Frame = PixelRound(number) < 0 ? -1 : PixelRound(number);
    return true;
}

// Waits for the scratch canvas, serving the task's requests meanwhile; none after a stop.
CanvasHandle *TakeScratch(RunSurface &surface, TaskContext *task) {
    for (;;) {
        if (CanvasHandle *scratch = surface.TakeScratch()) return scratch;
        if (task->HasRequest() && !task->CheckPoint(task->CurrentStatement)) return nullptr;
        if (task->Error.Pending) return nullptr;
        Q9_SleepMs(kScratchWaitMs);
    }
}

// Cuts what the hidden pen drew out as a frame of the picture and frees the scratch canvas.
void StoreFrame(RunSurface &surface, CanvasHandle &scratch, const std::string &name,
                const PictureOptions &options, const RunWorld &world) {
    std::lock_guard<std::recursive_mutex> guard(surface.Lock());
    CanvasBitmap &bitmap = *scratch.Bitmap;
    bitmap.Pixels().BeginDirectAccess();
    Q9_Rect cut;
    FramePtr frame = CutOutFrame(bitmap.Row(0), bitmap.Stride(), surface.Width(), surface.Height(),
                                 options.Invisible, bitmap.Drawn, options.ScaleX, options.ScaleY,
                                 world.CentreX, world.CentreY, cut);
    bitmap.Pixels().EndDirectAccess();
    surface.MakePicture(name).AddFrame(options.Direction, options.Frame, std::move(frame));
    surface.ReleaseScratch(cut);
}

void ExecPicture(Q9_Statement *statement, TaskContext *task) {
    const int end = statement->BlockEnd;
    if (DefiningPicture(task)) {
        task->SetErrorMsg(kMsgPicNst);
        return;
    }
    if (task->Drawing->CurrentPen->FillOpen()) {
        task->SetErrorMsg(kMsgPicFl);
        return;
    }
    std::string name;
    if (!NameArgument(statement->Args[0], name, task)) return;
    PictureOptions options;
    for (int i = 1; i < statement->NumArgs; ++i) {
        if (!ReadPictureOption(statement->Args[i], options, task)) return;
    }
    RunSurface *surface = task->World->Surface.get();
    if (!surface) {
        task->SetErrorMsg(kMsgNotInThisRunner, "Picture");
        return;
    }
    TaskPen *saved = task->Drawing->CurrentPen;
    RemoveTaskPen(task, kPicturePenName);
    TaskPen *hidden = MakeTaskPen(task, kPicturePenName);
    task->Drawing->CurrentPen = hidden;
    if (CanvasHandle *scratch = TakeScratch(*surface, task)) {
        scratch->Bitmap->Attached = true;
        hidden->Handle = scratch;
        hidden->RefreshHandle();
        RunStatements(statement, statement->LineIndx + 1, end, task, false);
        hidden->Handle = nullptr;
        StoreFrame(*surface, *scratch, name, options, *task->World);
    }
    SelectPen(task, saved);
    RemoveTaskPen(task, kPicturePenName);
}

void ExecStamp(Q9_Statement *statement, TaskContext *task) {
    Pen &pen = *task->Drawing->CurrentPen;
    if (!pen.Handle) {
        task->SetErrorMsg(kMsgStmpNC);
        return;
    }
    std::string name;
    if (!NameArgument(statement->Args[0], name, task)) return;
    RunSurface &surface = *pen.Surface;
    std::lock_guard<std::recursive_mutex> guard(surface.Lock());
    const PictureModel *picture = surface.FindPicture(name);
    if (!picture) {
        task->SetErrorMsg(kMsgNoGModel, name.c_str());
        return;
    }
    int number = 0;
    for (int i = 1; i < statement->NumArgs; ++i) {
        Q9_ObjNode *argument = statement->Args[i];
        if (!IsOption(argument)) {
            task->SetErrorMsg(kMsgStmpEq);
            return;
        }
        if (std::strcmp(argument->Left->LowerName(), "frame") != 0) {
            task->SetErrorMsg(kMsgBadEq, argument->Left->WrittenName());
            return;
        }
        double n = 0;
        if (!EvalNumber(argument->Right, n)) return;
        if (!(n >= 0) || n != std::floor(n) || n > 2e9) {
            task->SetErrorMsg(kMsgStmpBFN, n);
            return;
        }
        number = static_cast<int>(n);
    }
    const PictureDirection *direction = picture->Nearest(pen.Direction);
    if (!direction || direction->Frames.empty()) return;
    const FrameImage &frame =
        *direction->Frames[static_cast<size_t>(number) % direction->Frames.size()].Image;
    pen.Handle->X = PixelRound(pen.X);
    pen.Handle->Y = PixelRound(pen.Y);
    surface.Stamp(*pen.Handle, frame, PixelRound(pen.X), PixelRound(pen.Y));
}

} // namespace

bool DefiningPicture(const TaskContext *task) {
    const TaskDrawing *drawing = task->Drawing;
    return drawing && drawing->CurrentPen && drawing->CurrentPen->Name == kPicturePenName;
}

void RegisterPictureStatements() {
    SetStatementExecutor(OP_PICTURE, ExecPicture);
    SetStatementExecutor(OP_STAMP, ExecStamp);
}

} // namespace q9
