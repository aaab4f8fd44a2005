// The movement and pen-setting statements. Each acts on the task's current pen; arguments
// are evaluated before anything changes, so a failing argument leaves the pen as it was.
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
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <cmath>
#include <cstdint>

namespace q9 {

namespace {

// The task's pen; a task always has one.
TaskPen &CurrentPen(TaskContext *task) {
    return *task->Drawing->CurrentPen;
}

void Report(TaskContext *task, MoveResult result) {
    if (result == MoveResult::Nothing) task->SetErrorMsg(kMsgNoCS);
}

// A number that places or turns the pen: an infinite or NaN value would carry the pen to no
// place at all (and every later move with it), so it is an error of the statement.
bool CheckFinite(double value, const Q9_Statement *statement) {
    if (std::isfinite(value)) return true;
    CurrentTask()->SetErrorMsg(kMsgNumInf, Q9_CmdTable::Instance().OpName(statement->OpCode),
                               ShownNumber(value));
    return false;
}

bool EvalFinite(Q9_ObjNode *node, const Q9_Statement *statement, double &value) {
    return EvalNumber(node, value) && CheckFinite(value, statement);
}

void ExecForward(Q9_Statement *statement, TaskContext *task) {
    double distance = 0;
    if (!EvalFinite(statement->Args[0], statement, distance)) return;
    if (statement->OpCode == OP_BACKWARD) distance = -distance;
    TaskPen &pen = CurrentPen(task);
    TaskGlidePace pace(*pen.Owner);
    Report(task, pen.Forward(distance, &pace));
}

void ExecTurn(Q9_Statement *statement, TaskContext *task) {
    double degrees = 0;
    if (!EvalFinite(statement->Args[0], statement, degrees)) return;
    if (statement->OpCode == OP_RIGHT) degrees = -degrees;
    TaskPen &pen = CurrentPen(task);
    TaskGlidePace pace(*pen.Owner);
    Report(task, pen.Turn(degrees, &pace));
}

void ExecStraight(Q9_Statement * /*statement*/, TaskContext *task) {
    CurrentPen(task).LeaveCurve();
}

void ExecCircle(Q9_Statement *statement, TaskContext *task) {
    double radius = 0;
    if (!EvalFinite(statement->Args[0], statement, radius)) return;
    if (!CurrentPen(task).Circle(radius)) task->SetErrorMsg(kMsgCircleTooSmall);
}

// The place of Goto, Up and Down: one list [x, y] or [x, y, direction], or two or three
// numbers. 'count' receives 2 or 3.
bool ReadPlace(Q9_Statement *statement, double place[3], int &count) {
    if (statement->NumArgs > 1) {
        count = statement->NumArgs > 3 ? 3 : statement->NumArgs;
        for (int i = 0; i < count; ++i) {
            if (!EvalFinite(statement->Args[i], statement, place[i])) return false;
        }
        return true;
    }
    Q9_Value value;
    value = EvalExpr(statement->Args[0]);
    if (!value.Ok()) return false;
    const Q9_List *list = value.IsList() ? value.List() : nullptr;
    bool good = list && (list->Length() == 2 || list->Length() == 3);
    for (int i = 0; good && i < list->Length(); ++i) {
        const Q9_Var *cell = list->Peek(i);
        if (cell && cell->Type == Q9T_NUMBER)
            place[i] = cell->Num;
        else
            good = cell && cell->Type == Q9T_STRING && HoldsNumber(cell->Str, place[i]);
    }
    if (!good) {
        CurrentTask()->SetErrorMsg(kMsgWantP);
        return false;
    }
    count = list->Length();
    for (int i = 0; i < count; ++i) {
        if (!CheckFinite(place[i], statement)) return false;
    }
    return true;
}

void GotoPlace(Q9_Statement *statement, TaskContext *task) {
    double place[3] = {0, 0, 0};
    int count = 0;
    if (!ReadPlace(statement, place, count)) return;
    const RunWorld &world = *task->World;
    TaskPen &pen = CurrentPen(task);
    TaskGlidePace pace(*pen.Owner);
    Report(task, pen.Goto(world.CentreX + place[0], world.CentreY - place[1],
                          count == 3 ? &place[2] : nullptr, &pace));
}

void ExecGoto(Q9_Statement *statement, TaskContext *task) {
    GotoPlace(statement, task);
}

void ExecUpDown(Q9_Statement *statement, TaskContext *task) {
    Pen &pen = CurrentPen(task);
    pen.Down = statement->OpCode == OP_DOWN;
    if (statement->NumArgs == 0) {
        pen.ShowSprites(pen.Down);
        return;
    }
    GotoPlace(statement, task);
}

void ExecWidth(Q9_Statement *statement, TaskContext *task) {
    double width = 0;
    if (!EvalNumber(statement->Args[0], width)) return;
    Pen &pen = CurrentPen(task);
    if (pen.SpriteCount() > 0) {
        task->SetErrorMsg(kMsgPenWiS, pen.Name.c_str());
        return;
    }
    // Widths are kept in 16 bits.
    pen.SetWidth(static_cast<int16_t>(static_cast<uint16_t>(PixelRound(width) & 0xFFFF)));
}

void ExecColor(Q9_Statement *statement, TaskContext *task) {
    uint32_t colour = 0;
    if (!ParseColourArgs(statement->Args, statement->NumArgs, colour)) return;
    Pen &pen = CurrentPen(task);
    if (!pen.Handle) {
        task->SetErrorMsg(kMsgClrISC);
        return;
    }
    pen.SetColour(colour);
}

struct Executor {
    int Op;
    Q9_Executor Function;
};

constexpr Executor kPenStatements[] = {
    {OP_FORWARD, ExecForward}, {OP_BACKWARD, ExecForward},  {OP_LEFT, ExecTurn},
    {OP_RIGHT, ExecTurn},      {OP_STRAIGHT, ExecStraight}, {OP_CIRCLE, ExecCircle},
    {OP_GOTO, ExecGoto},       {OP_UP, ExecUpDown},         {OP_DOWN, ExecUpDown},
    {OP_WIDTH, ExecWidth},     {OP_COLOR, ExecColor},
};

} // namespace

void RegisterPenStatements() {
    for (const Executor &executor : kPenStatements)
        SetStatementExecutor(executor.Op, executor.Function);
}

} // namespace q9
