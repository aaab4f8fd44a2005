// Compiles and runs the program it is given, so that the interpreter, the built-ins and the
// drawing engine all meet arbitrary programs, not only the compiler.
//
// Each input runs on a small drawing area (kept small so that every canvas a program makes is
// cheap) for at most kRunBudgetMs; a run still going then is stopped the way a user's Stop
// button stops it, and must end within kStopGraceMs: a run that cannot be stopped is a fault,
// reported by aborting. scripts/fuzz.sh runs this in an empty scratch folder, so the file
// built-ins only ever touch files the fuzzer's own programs made.
#include "engine/run_control.h"
#include "runtime/task_manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Long enough for a few thousand statements under the sanitizers, short enough that a fuzzing
// run tries several programs a second even when most of them loop forever.
constexpr int kRunBudgetMs = 150;
// The check points are a few statements apart at most; this is far beyond what any stop needs.
constexpr int kStopGraceMs = 5000;
// Programs over this many bytes add nothing that shorter ones do not reach, and slow the
// fuzzer down.
constexpr size_t kMaxProgramBytes = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxProgramBytes) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    RunControl run;
    run.SetDrawingArea(48, 32, nullptr);
    if (run.Start(text, "fuzz.Q9") != RC_STARTED) return 0;
    if (!run.WaitForEnd(kRunBudgetMs)) {
        run.Stop();
        if (!run.WaitForEnd(kStopGraceMs)) {
            std::fputs("fuzz_run: the run did not end after Stop\n", stderr);
            std::abort();
        }
    }
    Q9_ErrorRecord record;
    (void)run.Error(record);
    (void)run.HaltMessage();
    return 0;
}
