// The text state of a pen and the statements that use it:
//
// Text font=F, size=S, bold=B, italic=I, underline=U, dir=D: changes the pen's text state (a
// font list is tried face by face until one is obtained) and makes the canvas's font.
// Print value [, move]: writes a number or a string at the pen, lines split at carriage
// returns; with a move flag that is not 0 the pen goes to the end of the text.
#include "engine/drawing_engine.h"
#include "engine/pen_text.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/obj_node.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/statement_options.h"
#include "engine/task_pen.h"
#include "graphics/pen.h"
#include "graphics/raster.h"
#include "graphics/run_surface.h"
#include "graphics/text_bytes.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/task_context.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

namespace q9 {

namespace {

// Windows' logical inch of a screen: font sizes in points become pixels through it.
constexpr int kDotsPerInch = 96;
// Larger sizes are drawn as this one (2666 pixels, above the largest drawing area's height):
// every glyph is rendered whole, and a glyph of a million pixels a side would exhaust memory.
constexpr double kLargestSize = 2000;

bool SameFace(const std::string &a, const std::string &b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The direction of a dir= value: kept as given when not negative, else brought into [0, 360)
// in steps of a tenth of a degree.
double TextDirectionOf(double v) {
    if (v >= 0) return v;
    const long long tenths = static_cast<long long>(std::llround(std::fmin(-10 * v, 1e15)));
    return (3600 - tenths % 3600) / 10.0;
}

bool ReadFlag(Q9_ObjNode *value, bool &flag) {
    double n = 0;
    if (!EvalNumber(value, n)) return false;
    flag = n != 0;
    return true;
}

bool ReadDirection(Q9_ObjNode *node, Pen &pen, TaskContext *task) {
    Q9_Value value = EvalExpr(node);
    if (!value.Ok()) return false;
    if (value.IsString() && value.Str() && strcasecmp(value.Str(), "auto") == 0) {
        pen.TextAutoDirection = true;
        return true;
    }
    if (value.IsList() || value.IsAArray()) {
        task->SetErrorMsg(value.IsList() ? kMsgListInExpression : kMsgArrayInExpression);
        return false;
    }
    pen.TextAutoDirection = false;
    pen.TextDirection = TextDirectionOf(NumberFromValue(value));
    return true;
}

bool ReadSize(Q9_ObjNode *node, Pen &pen, TaskContext *task) {
    double size = 0;
    if (!EvalNumber(node, size)) return false;
    if (!(size >= 6)) {
        task->SetErrorMsg(kMsgTextSz, size);
        return false;
    }
    pen.FontSize = size;
    return true;
}

// font=: a face, or a list of faces to try in order.
bool ReadFont(Q9_ObjNode *node, Pen &pen, std::vector<std::string> &faces, TaskContext *task) {
    Q9_Value value = EvalExpr(node);
    if (!value.Ok()) return false;
    if (value.IsString()) {
        pen.FontFace = value.Str() ? value.Str() : "";
        faces.clear();
        return true;
    }
    if (value.IsAArray()) {
        task->SetErrorMsg(kMsgArrayInExpression);
        return false;
    }
    if (!value.IsList() || !value.List() || value.List()->Length() == 0) {
        task->SetErrorMsg(kMsgTextFt1);
        return false;
    }
    const Q9_List &list = *value.List();
    std::vector<std::string> read;
    for (int i = 0; i < list.Length(); ++i) {
        const Q9_Var *cell = list.Peek(i);
        if (!cell || cell->Type != Q9T_STRING) {
            task->SetErrorMsg(kMsgTextFt3, i);
            return false;
        }
        read.emplace_back(cell->Str ? cell->Str : "");
    }
    faces = std::move(read);
    pen.FontFace = faces.front();
    return true;
}

bool ReadTextOption(Q9_ObjNode *argument, Pen &pen, std::vector<std::string> &faces,
                    TaskContext *task) {
    if (!IsOption(argument)) {
        task->SetErrorMsg(kMsgTextEq);
        return false;
    }
    const char *name = argument->Left->LowerName();
    Q9_ObjNode *value = argument->Right;
    if (std::strcmp(name, "bold") == 0) return ReadFlag(value, pen.Bold);
    if (std::strcmp(name, "italic") == 0) return ReadFlag(value, pen.Italic);
    if (std::strcmp(name, "underline") == 0) return ReadFlag(value, pen.Underline);
    if (std::strcmp(name, "dir") == 0) return ReadDirection(value, pen, task);
    if (std::strcmp(name, "size") == 0) return ReadSize(value, pen, task);
    if (std::strcmp(name, "font") == 0) return ReadFont(value, pen, faces, task);
    task->SetErrorMsg(kMsgBadEq, argument->Left->WrittenName());
    return false;
}

// Makes the canvas's font for the pen's face; the pen takes the face obtained. False with
// "textFt2" when no font can be made.
bool MakeFont(Pen &pen, TaskContext *task) {
    const std::string requested = PenFontFace(pen);
    if (!SelectPenFont(pen)) {
        task->SetErrorMsg(kMsgTextFt2, requested.c_str());
        return false;
    }
    return true;
}

void ExecText(Q9_Statement *statement, TaskContext *task) {
    Pen &pen = *task->Drawing->CurrentPen;
    if (!pen.Handle) {
        task->SetErrorMsg(kMsgTextNC);
        return;
    }
    std::vector<std::string> faces;
    for (int i = 0; i < statement->NumArgs; ++i) {
        if (!ReadTextOption(statement->Args[i], pen, faces, task)) return;
    }
    if (faces.empty()) {
        MakeFont(pen, task);
        return;
    }
    for (const std::string &face : faces) {
        pen.FontFace = face;
        if (!MakeFont(pen, task)) return;
        if (SameFace(pen.FontFace, face)) break;
    }
}

// The printed form of Print's value; false with the error for a list or an array.
bool PrintedText(Q9_ObjNode *node, std::string &text, TaskContext *task) {
    Q9_Value value = EvalExpr(node);
    if (!value.Ok()) return false;
    if (value.IsNumber()) {
        text = NumToDisplay(value.Num());
        return true;
    }
    if (value.IsString()) {
        text = value.Str() ? value.Str() : "";
        return true;
    }
    task->SetErrorMsg(value.IsList() ? kMsgListInExpression : kMsgArrayInExpression);
    return false;
}

void EchoLines(const RunSurface &surface, const TextLayout &layout) {
    if (!surface.PrintEcho) return;
    for (const TextLine &line : layout.Lines)
        surface.PrintEcho(ShownText(line.Text));
}

void ExecPrint(Q9_Statement *statement, TaskContext *task) {
    Pen &pen = *task->Drawing->CurrentPen;
    if (!pen.Handle) {
        task->SetErrorMsg(kMsgPrtNC);
        return;
    }
    double move = 0;
    if (statement->NumArgs > 1 && !EvalNumber(statement->Args[1], move)) return;
    std::string text;
    if (!PrintedText(statement->Args[0], text, task)) return;
    if (!MakeFont(pen, task)) return;
    RunSurface &surface = *pen.Surface;
    pen.Handle->X = PixelRound(pen.X);
    pen.Handle->Y = PixelRound(pen.Y);
    const TextLayout layout = surface.DrawText(*pen.Handle, text, move != 0);
    EchoLines(surface, layout);
    if (move != 0 && !layout.Lines.empty()) {
        pen.X = pen.IX = layout.EndX;
        pen.Y = pen.IY = layout.EndY;
        if (pen.Recorder) {
            Q9_PathRecord record;
            record.X = pen.X, record.Y = pen.Y, record.Down = false;
            pen.Recorder->Record(record);
        }
    }
}

} // namespace

FontRequest PenFontRequest(const Pen &pen) {
    FontRequest request;
    request.Face = PenFontFace(pen);
    const double direction = std::isfinite(pen.TextDirection) ? pen.TextDirection : 0;
    const long long tenthsOfPoints = std::llround(std::fmin(pen.FontSize, kLargestSize) * 10);
    request.Pixels = static_cast<int>(kDotsPerInch * tenthsOfPoints / 720);
    long long tenths = std::llround(std::fmod(direction, 360.0) * 10) % 3600;
    if (tenths < 0) tenths += 3600;
    request.Degrees = static_cast<double>(tenths) / 10;
    request.Bold = pen.Bold;
    request.Italic = pen.Italic;
    request.Underline = pen.Underline;
    return request;
}

bool SelectPenFont(Pen &pen) {
    if (!pen.Handle || !pen.Surface) return false;
    // With the automatic direction the text follows the pen's heading, in whole degrees.
    if (pen.TextAutoDirection) pen.TextDirection = std::round(pen.Direction);
    if (!pen.Surface->SelectFont(*pen.Handle, PenFontRequest(pen))) return false;
    pen.FontFace = pen.Handle->Font->Face();
    return true;
}

const std::string &DefaultFontFace() {
    static const std::string face = RasterFont::MatchFace("sans-serif");
    return face;
}

const std::string &PenFontFace(const Pen &pen) {
    return pen.FontFace.empty() ? DefaultFontFace() : pen.FontFace;
}

void RegisterTextStatements() {
    SetStatementExecutor(OP_TEXT, ExecText);
    SetStatementExecutor(OP_PRINT, ExecPrint);
}

} // namespace q9
