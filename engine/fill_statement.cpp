// The Fill block: Fill [colour [, pattern]]. The indented lines below move the pen around a
// shape's outline, which the pen collects in its fill path; at the end of the block the path's
// points are filled by the even-odd rule with a colour or an 8 x 8 pattern, and the outline is
// drawn again over the fill, with the widths and colours it had.
#include "engine/drawing_engine.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/obj_node.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/colour.h"
#include "engine/task_pen.h"
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/statement_runner.h"
#include "runtime/task_context.h"

#include <array>
#include <optional>
#include <vector>

namespace q9 {

namespace {

using Pattern = std::array<uint8_t, 8>;

bool PatternSize(int n) {
    return n == 1 || n == 2 || n == 4 || n == 8;
}

// Whether a pattern cell is set: a number or a string holding one that is not 0. False with
// 'bad' set when the cell is neither.
bool CellSet(const Q9_Var *cell, bool &bad) {
    bad = false;
    if (cell && cell->Type == Q9T_NUMBER) return cell->Num != 0;
    if (cell && cell->Type == Q9T_STRING) return StrToNum(cell->Str ? cell->Str : "") != 0;
    bad = true;
    return false;
}

// Checks the pattern's rows in the order the messages are given and expands it to 8 x 8: cell
// (j, k) is element [j mod rows][k mod columns].
bool ExpandPattern(const Q9_List &rows, Pattern &pattern, TaskContext *task) {
    const int rowCount = rows.Length();
    if (!PatternSize(rowCount)) {
        task->SetErrorMsg(kMsgFillBRow, rowCount);
        return false;
    }
    bool cells[8][8] = {};
    int columns = 0;
    for (int j = 0; j < rowCount; ++j) {
        const Q9_Var *row = rows.Peek(j);
        if (!row || row->Type != Q9T_LIST || !row->List) {
            task->SetErrorMsg(kMsgFillCnl, j);
            return false;
        }
        const int length = row->List->Length();
        if (!PatternSize(length)) {
            task->SetErrorMsg(kMsgFillBCol, j);
            return false;
        }
        for (int k = 0; k < length; ++k) {
            bool bad = false;
            cells[j][k] = CellSet(row->List->Peek(k), bad);
            if (bad) {
                task->SetErrorMsg(kMsgFillNnum, j);
                return false;
            }
        }
        if (j == 0) columns = length;
        if (length != columns) {
            task->SetErrorMsg(kMsgFillNer, j);
            return false;
        }
    }
    for (int j = 0; j < 8; ++j) {
        uint8_t bits = 0;
        for (int k = 0; k < 8; ++k) {
            if (cells[j % rowCount][k % columns]) bits |= static_cast<uint8_t>(0x80 >> k);
        }
        pattern[static_cast<size_t>(j)] = bits;
    }
    return true;
}

// The fill colour and pattern of the arguments: none, a colour (one list or three numbers),
// or a colour and a pattern. The pattern, the last argument, is evaluated first and must be a
// list; the colour is read next, and only then are the pattern's rows checked, so that a bad
// colour is reported before a bad pattern.
bool ReadFillArguments(Q9_Statement *statement, TaskContext *task, uint32_t &colour,
                       std::optional<Pattern> &pattern) {
    int colourArgs = statement->NumArgs;
    Q9_Value patternList;
    if (colourArgs == 2 || colourArgs == 4) {
        patternList = EvalExpr(statement->Args[colourArgs - 1]);
        if (!patternList.Ok()) return false;
        if (!patternList.IsList() || !patternList.List()) {
            task->SetErrorMsg(kMsgFillNpat, colourArgs);
            return false;
        }
        // The colour's expressions may change the variable the list was borrowed from.
        patternList.MakeOwned();
        --colourArgs;
    }
    if (colourArgs == 0) {
        colour = task->Drawing->CurrentPen->Colour;
    } else if (!ParseColourArgs(statement->Args, colourArgs, colour)) {
        return false;
    }
    if (!patternList.Ok()) return true;
    Pattern expanded{};
    if (!ExpandPattern(*patternList.List(), expanded, task)) return false;
    pattern = expanded;
    return true;
}

// The polygon of the path's points, rounded half away from zero.
void FillOutline(Pen &pen, const std::vector<Q9_PathRecord> &path, uint32_t colour,
                 const std::optional<Pattern> &pattern) {
    std::vector<int> x, y;
    for (const Q9_PathRecord &record : path) {
        if (record.What != Q9_PathRecord::POINT) continue;
        x.push_back(PixelRound(record.X));
        y.push_back(PixelRound(record.Y));
    }
    pen.Surface->FillPolygon(*pen.Handle, x, y, colour, pattern ? pattern->data() : nullptr,
                             pen.Width);
}

// Draws the outline again over the fill: straight moves, arcs, and the width and colour changes
// where the body made them. The pen ends where it was, with its down state.
void ReplayOutline(Pen &pen, const std::vector<Q9_PathRecord> &path) {
    const bool down = pen.Down;
    const int endX = pen.IX, endY = pen.IY;
    for (const Q9_PathRecord &record : path) {
        switch (record.What) {
        case Q9_PathRecord::POINT:
            if (!record.Straight) break; // a curve's step: its arc draws it
            pen.Down = record.Down;
            pen.MoveTo(record.X, record.Y);
            break;
        case Q9_PathRecord::ARC:
            if (record.Down) {
                if (record.Forwards)
                    pen.Surface->DrawArc(*pen.Handle, record.Square, record.FromX, record.FromY,
                                         record.X, record.Y, record.Full);
                else
                    pen.Surface->DrawArc(*pen.Handle, record.Square, record.X, record.Y,
                                         record.FromX, record.FromY, record.Full);
            }
            pen.IX = PixelRound(record.X);
            pen.IY = PixelRound(record.Y);
            pen.Handle->X = pen.IX;
            pen.Handle->Y = pen.IY;
            break;
        case Q9_PathRecord::WIDTH:
            pen.SetWidth(record.Value);
            break;
        case Q9_PathRecord::COLOUR:
            pen.SetColour(static_cast<uint32_t>(record.Value));
            break;
        }
    }
    pen.Down = down;
    pen.IX = endX, pen.IY = endY;
    pen.RefreshHandle();
}

// A Return in the body cannot leave the Fill open: it becomes an error at the Return.
void RefuseReturn(TaskContext *task) {
    task->ReturnValue = Q9_Value();
    NoteErrorStatement(task);
    task->SetErrorMsg(kMsgFillNrt);
}

void ExecFill(Q9_Statement *statement, TaskContext *task) {
    const int end = statement->BlockEnd;
    TaskPen &pen = *task->Drawing->CurrentPen;
    if (!pen.Handle) {
        task->SetErrorMsg(kMsgFillNan);
        return;
    }
    if (pen.FillOpen()) {
        task->SetErrorMsg(kMsgFillNst);
        return;
    }
    uint32_t colour = 0;
    std::optional<Pattern> pattern;
    if (!ReadFillArguments(statement, task, colour, pattern)) return;

    Q9_PathRecord start;
    start.X = PixelRound(pen.X), start.Y = PixelRound(pen.Y);
    start.Down = false;
    pen.OpenFill(start);
    const int width = pen.Width;
    const uint32_t lineColour = pen.Colour;

    RunStatements(statement, statement->LineIndx + 1, end, task, false);
    if (task->ReturnValue.Ok()) RefuseReturn(task);

    std::vector<Q9_PathRecord> path = pen.CloseFill();
    // The pen may have gone to a sprite or lost its canvas in the body (an error then).
    if (!task->Error.Pending && pen.Handle) {
        FillOutline(pen, path, colour, pattern);
        if (pen.Width != width) pen.SetWidth(width);
        if (pen.Colour != lineColour) pen.SetColour(lineColour);
        ReplayOutline(pen, path);
    }
}

} // namespace

void RegisterFillStatement() {
    SetStatementExecutor(OP_FILL, ExecFill);
}

} // namespace q9
