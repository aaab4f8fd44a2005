// RunControl: starting one run from program text, and the status, error and stop operations
// through which a host follows it.
#include "run_control.h"

#include "builtins.h"

#include "calls.h"
#include "eval.h"
#include "program.h"
#include "run_world.h"
#include "statement.h"
#include "task_context.h"

#include <mutex>

namespace {

// The run-time side of Q9_Program::DisplayErr: the calling task claims the report of the run
// (which stops the other tasks); only the first claim of a run is recorded.
void ReportRunError(Q9_Program &program) {
    TaskContext *task = CurrentTask();
    if (!task || !task->World || !task->World->Tasks) return;
    Q9_Statement *statement = nullptr;
    program.ErrorText(&statement);
    if (!statement) statement = task->ErrorStatement;
    task->World->Tasks->ReportError(task, statement, task->ErrorText);
}

// Process-wide set-up shared by every run: the error path of programs. Built-in handlers are
// installed here too, before any run can look them up.
void PrepareProcessOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetRunErrorDisplay(&ReportRunError);
        RegisterAllBuiltIns();
    });
}

RunControl::CompileErrorInfo DescribeCompileError(const Q9_Program &program,
                                                  const std::string &fileName) {
    RunControl::CompileErrorInfo info;
    Q9_Statement *statement = nullptr;
    info.Message = program.ErrorText(&statement);
    info.FileName = fileName;
    if (!statement) return info;
    if (statement->Program && statement->Program->FileName)
        info.FileName = *statement->Program->FileName;
    info.Line = statement->srcLineNum + 1;
    info.Start = statement->SrcStart;
    info.Length = statement->SrcLen;
    return info;
}

} // namespace

RunControl::RunControl() : world(std::make_unique<RunWorld>()) {
    PrepareProcessOnce();
}

RunControl::~RunControl() {
    // The tasks run the programs owned here and use the world's tables: they end first.
    world->Tasks->Shutdown();
}

int RunControl::Start(const std::string &text, const std::string &fileName,
                      const std::vector<Prelude> &preludes) {
    // A run starts once: a second start would replace the program the first run executes.
    if (mainProgram) return RC_FAILED;
    compileError.reset();
    for (const Prelude &prelude : preludes) {
        const int status = CompilePrelude(prelude);
        if (status != RC_OK) return status;
    }
    auto program = std::make_unique<Q9_Program>(fileName.c_str(), text.data(), text.size(), true,
                                                &world->Functions);
    if (program->Status != Q9_STATUS_READY) {
        compileError = DescribeCompileError(*program, fileName);
        return RC_COMPILE_ERROR;
    }
    if (program->NumLines == 0) return RC_NOT_EXECUTABLE;
    mainProgram = std::move(program);
    if (!world->Tasks->CreateTask("(default)", nullptr, mainProgram.get())) return RC_FAILED;
    return RC_STARTED;
}

// A prelude contributes functions only: its function bodies join the run's table.
int RunControl::CompilePrelude(const Prelude &prelude) {
    auto program = std::make_unique<Q9_Program>(prelude.Name.c_str(), prelude.Text.data(),
                                                prelude.Text.size(), true, &world->Functions);
    if (program->Status != Q9_STATUS_READY) {
        compileError = DescribeCompileError(*program, prelude.Name);
        return RC_COMPILE_ERROR;
    }
    if (program->NumLines > 0) return RC_PRELUDE_EXECUTABLE;
    preludePrograms.push_back(std::move(program));
    return RC_OK;
}

int RunControl::Status(int *taskCount, int *pausedCount, std::vector<std::string> *taskNames) {
    if (!mainProgram) return RC_NO_RUN;
    TaskManager &tasks = *world->Tasks;
    const int count = tasks.TaskCount();
    const int paused = tasks.PausedCount();
    if (taskCount) *taskCount = count;
    if (pausedCount) *pausedCount = paused;
    if (taskNames) *taskNames = tasks.TaskNames();
    if (tasks.Error()) return RC_ERROR;
    if (count == 0) return RC_FINISHED;
    return paused > 0 ? RC_PAUSED : RC_RUNNING;
}

int RunControl::Error(Q9_ErrorRecord &record) {
    if (!mainProgram) return RC_NO_RUN;
    std::optional<Q9_ErrorRecord> error = world->Tasks->Error();
    if (!error) return RC_NO_ERROR;
    record = std::move(*error);
    return RC_ERROR;
}

int RunControl::Stop() {
    if (!mainProgram) return RC_OK;
    return world->Tasks->StopAll() ? RC_OK : RC_FAILED;
}

bool RunControl::WaitForEnd(int timeoutMs) {
    return !mainProgram || world->Tasks->WaitForEnd(timeoutMs);
}

std::optional<std::string> RunControl::HaltMessage() {
    if (!mainProgram) return std::nullopt;
    std::optional<Q9_ErrorRecord> error = world->Tasks->Error();
    if (!error || error->HaltKind != HALT_STATEMENT) return std::nullopt;
    return error->HaltMessage;
}
