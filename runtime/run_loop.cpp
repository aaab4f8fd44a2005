#include "runtime/run_loop.h"

#include "core/message_keys.h"
#include "core/messages.h"
#include "platform/shared_library.h"
#include "runtime/run_world.h"
#include "runtime/statement_runner.h"

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace q9 {

namespace {

// A program with a file name attaches the error to its statement and reports it to the host
// (the first failing task of a run wins there). The error statement must be one of this
// program's statements for ErrorLine to name it; otherwise the statement just executed, which
// led to the error, stands for it.
void ReportProgramError(Q9_Program &program, Q9_Statement *executed, TaskContext *task) {
    // Code run for the host (an evaluation, taskinterrupt) hands its error back to the host,
    // which clears it: it neither stops the run nor marks the statement. The same holds for
    // the first argument of d(), which clears an error or hands it on unreported.
    if (task->InHostRequest || task->RecoverDepth > 0) {
        task->Error.Reported = true;
        return;
    }
    Q9_Statement *statement = task->Error.Statement;
    if (!statement || statement->Program != &program) statement = executed;
    task->Error.Statement = statement;
    bool attachedNow = false;
    {
        std::lock_guard<std::mutex> lock(task->World->MessageLock);
        program.Status = Q9_ProgramStatus::RunError;
        if (!statement->ErrMsg) {
            statement->ErrMsg = task->Error.Text;
            attachedNow = true;
        }
        program.ErrorLine = statement->LineIndx;
    }
    if (attachedNow) program.DisplayErr();
    task->Error.Reported = true;
}

// exec() code has no file name: its error is wrapped once, so that the statement that called
// exec() reports one error naming the inner one.
void WrapExecError(TaskContext *task) {
    if (task->Error.ExecRewrapped) return;
    const std::string wrapped = FormatMsg(MSG_ETR, kMsgWhileEx, task->Error.Text.c_str());
    task->ClearError();
    task->SetError(wrapped);
    task->Error.Statement = nullptr; // the calling statement takes the error
    task->Error.ExecRewrapped = true;
}

void HandleRunError(Q9_Program &program, Q9_Statement *executed, TaskContext *task) {
    task->ReturnValue.Reset();
    if (program.FileName)
        ReportProgramError(program, executed, task);
    else
        WrapExecError(task);
}
} // namespace

int ExecBlock(Q9_Statement *owner, int first, int end, TaskContext *task, bool stopOnBreak) {
    return RunStatements(owner, first, end, task, stopOnBreak);
}

int Q9_Statement::DoOneLine(TaskContext *task) {
    return DoLine(this, task);
}

Q9_Value Q9_Program::Run(int start) {
    TaskContext *task = CurrentTask();
    if (!task) InternalError("Q9_Program::Run: no task on this thread");
    return RunInTask(*this, start, task);
}

namespace {

// How a run of statements ended.
enum class BodyFlow {
    Next,     // it reached the end of its statements
    Returned, // a Return gave the call's result
    Stopped,  // an error is pending, or the task must stop
};

// The statements i..end-1 of a program or function body. If chains and Return are done here,
// so that the chosen block of an If runs in a call of this function instead of through the
// If's executor and a Return hands its value straight back; every other statement runs as
// DoOneLine runs it. 'executed' is the statement that ran last (for the error report).
BodyFlow RunBodyStatements(Q9_Program &body, int i, int end, TaskContext *task, Q9_Value &result,
                           Q9_Statement *&executed);

// RunBodyStatements, inline in RunFunctionBody for the body's own statements.
[[gnu::always_inline]] inline BodyFlow RunBodyLoop(Q9_Program &body, int i, int end,
                                                   TaskContext *task, Q9_Value &result,
                                                   Q9_Statement *&executed) {
    while (i >= 0 && i < end) {
        Q9_Statement *statement = body.Lines[static_cast<size_t>(i)];
        executed = statement;
        if (statement->OpCode == OP_IF) {
            if (!EnterStatement(statement, task)) return BodyFlow::Stopped;
            int start = 0;
            int blockEnd = 0;
            int after = 0;
            if (!ChooseIfBlock(statement, task, start, blockEnd, after)) {
                NoteFailedStatement(statement, task);
                return BodyFlow::Stopped;
            }
            if (start + 1 == blockEnd &&
                body.Lines[static_cast<size_t>(start)]->OpCode == OP_RETURN) {
                i = start; // a block of one Return ("If n < 2" / "Return n"): no need to come back
                continue;
            }
            if (start < blockEnd) {
                const BodyFlow flow =
                    RunBodyStatements(body, start, blockEnd, task, result, executed);
                if (flow != BodyFlow::Next) return flow;
            }
            i = after;
        } else if (statement->OpCode == OP_RETURN) {
            if (!EnterStatement(statement, task)) return BodyFlow::Stopped;
            result = ReturnResult(statement, task);
            if (!result.Ok()) {
                NoteFailedStatement(statement, task);
                return BodyFlow::Stopped;
            }
            result.MakeOwned(); // the call's variables are about to go
            return BodyFlow::Returned;
        } else {
            bool quick = false;
            i = DoLineOf(statement, task, quick);
            if (quick) continue;
            if (task->Error.Pending) return BodyFlow::Stopped;
            if (task->ReturnValue.Ok()) { // a Return inside a loop
                result = std::move(task->ReturnValue);
                return BodyFlow::Returned;
            }
        }
    }
    return i < 0 ? BodyFlow::Stopped : BodyFlow::Next;
}

BodyFlow RunBodyStatements(Q9_Program &body, int i, int end, TaskContext *task, Q9_Value &result,
                           Q9_Statement *&executed) {
    return RunBodyLoop(body, i, end, task, result, executed);
}

// The one statement runner of programs and function bodies: the statements from 'start' on,
// with the value of a Return (an empty text when there is none) in 'result'. False when an
// error is pending afterwards, reported as the program's error.
bool RunProgram(Q9_Program &program, int start, TaskContext *task, Q9_Value &result) {
    // Several tasks may run one function body: only a change of the status is written.
    if (program.Status != Q9_ProgramStatus::Ready) program.Status = Q9_ProgramStatus::Ready;
    Q9_Statement *executed = nullptr;
    BodyFlow flow = BodyFlow::Stopped;
    // An allocation that fails anywhere in a statement (a value, a list, a table, a picture)
    // throws; the innermost program run catches it and the statement being executed (the
    // task's current one, inside a block too) gets the error, as if it had recorded one. What
    // the statement had taken is given back as the exception unwinds, so there is memory again
    // for the message.
    try {
        flow = RunBodyLoop(program, start, program.NumLines, task, result, executed);
    } catch (const std::bad_alloc &) {
        task->SetError(GetMsg(MSG_ETR, kMsgOutOfMemory));
    } catch (const std::length_error &) { // a size beyond what a text or an array can hold
        task->SetError(GetMsg(MSG_ETR, kMsgOutOfMemory));
    } catch (const LibraryUnavailable &missing) { // a library opened when first needed
        task->SetErrorMsg(kMsgSystemLibraryMissing, missing.Library());
    }
    if (task->Error.Pending) {
        if (!task->Error.Reported && executed) HandleRunError(program, executed, task);
        result.Reset();
        return false;
    }
    if (flow != BodyFlow::Returned) result = Q9_Value::OfText("");
    return true;
}

} // namespace

Q9_Value RunInTask(Q9_Program &program, int start, TaskContext *task) {
    if (task->Error.Pending) return Q9_Value::OfText("");
    Q9_Value result;
    if (!RunProgram(program, start, task, result)) return Q9_Value::Failure();
    return result;
}

bool RunFunctionBody(Q9_Program &body, TaskContext *task, Q9_Value &result) {
    if (task->Error.Pending) return false;
    // The call frame cleared the loop and Break flags: a Break here is an error, as at the top.
    return RunProgram(body, 1, task, result);
}
} // namespace q9
