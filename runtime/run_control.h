// RunControl: the one interface through which a host (the headless runner, the IDE, tests)
// drives one run. Every operation returns the integer status codes of the run protocol.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "task_manager.h"

class RunWorld;

// Status codes.
enum Q9_RunStatus : int {
    RC_OK = 0,
    RC_STARTED = 1,
    RC_NO_RUN = 2,
    RC_FAILED = 3,
    RC_RUNNING = 4,
    RC_PAUSED = 5,
    RC_FINISHED = 6,
    RC_ERROR = 7,
    RC_NO_ERROR = 8,
    RC_COMPILE_ERROR = 9,
    RC_NOT_EXECUTABLE = 10,
    RC_PRELUDE_EXECUTABLE = 11,
};

class RunControl {
public:
    RunControl();
    ~RunControl(); // stops all tasks, waits until they have ended, destroys the run
    RunControl(const RunControl &) = delete;
    RunControl &operator=(const RunControl &) = delete;

    // Compiles the preludes (their functions become the run's), then the main text, and starts
    // the task "(default)". RC_STARTED, RC_COMPILE_ERROR, RC_NOT_EXECUTABLE or
    // RC_PRELUDE_EXECUTABLE. After a compile error, CompileError() describes it. A RunControl
    // runs one program: RC_FAILED once a program has started (or if its thread cannot start).
    struct Prelude {
        std::string Name;
        std::string Text;
    };
    int Start(const std::string &text, const std::string &fileName,
              const std::vector<Prelude> &preludes = {});

    // RC_NO_RUN, RC_ERROR, RC_RUNNING, RC_PAUSED or RC_FINISHED.
    int Status(int *taskCount = nullptr, int *pausedCount = nullptr,
               std::vector<std::string> *taskNames = nullptr);
    // RC_ERROR with the record, RC_NO_ERROR, or RC_NO_RUN.
    int Error(Q9_ErrorRecord &record);
    // RC_OK when all tasks have ended, RC_FAILED when another thread is already stopping.
    int Stop();
    // Waits until the run has finished (no task left) or the timeout passes (< 0: none).
    bool WaitForEnd(int timeoutMs);

    // The compile error of the last Start that returned RC_COMPILE_ERROR.
    struct CompileErrorInfo {
        std::string Message;
        std::string FileName;
        int Line = 0; // 1-based
        int Start = 0;
        int Length = 0;
    };
    const std::optional<CompileErrorInfo> &CompileError() const { return compileError; }

    // The text given to the Halt that ended the run, if the run ended with one that had a text.
    std::optional<std::string> HaltMessage();

    RunWorld &World() { return *world; }

private:
    int CompilePrelude(const Prelude &prelude);

    std::unique_ptr<RunWorld> world;
    std::unique_ptr<Q9_Program> mainProgram;
    std::vector<std::unique_ptr<Q9_Program>> preludePrograms;
    std::optional<CompileErrorInfo> compileError;
};
