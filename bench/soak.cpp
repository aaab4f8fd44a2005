// Soak: many tasks and many runs in one process, with the resident memory after each stage.
//
// 1. One run starts 10,000 tasks one after another, each ending before the next starts; the
//    resident memory is read after the first 1,000 and after all 10,000.
// 2. 1,000 runs are made, started on a program that draws and loops, and stopped, one after
//    another; the resident memory is read after 100 and after all 1,000.
// Memory that stays flat between the two readings of a stage shows that nothing is kept per
// task or per run. Run it under the asan preset for leaks and the tsan preset for races.
// usage: soak [TASKS] [RUNS]   (default 10000 1000)
#include "core/var.h"
#include "engine/run_control.h"
#include "runtime/run_world.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

using namespace q9;

namespace {

// Resident memory of the process in megabytes (the second field of /proc/self/statm).
double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// How many tasks the task soak's program has finished (its common variable :done).
double TasksDone(RunControl &run) {
    std::lock_guard<std::recursive_mutex> lock(run.World().CommonLock);
    const Q9_Var *cell = run.World().Common.Peek("done");
    return cell && cell->Type == Q9T_NUMBER ? cell->Num : 0;
}

bool SoakTasks(int tasks) {
    const std::string program = "Function work(n)\n"
                                "  L = [n, \"text |n|\"]\n"
                                "  :done = n\n"
                                ":done = 0\n"
                                "Repeat i, 1, " +
                                std::to_string(tasks) +
                                "\n"
                                "  Task \"t|i|\", work(i)\n"
                                "  If wait(:done == i, 10) == 0\n"
                                "    Halt \"task |i| did not end\"\n";
    RunControl run;
    if (run.Start(program, "soak.Q9") != StartResult::Started) {
        std::fprintf(stderr, "soak: the task program did not start\n");
        return false;
    }
    const int early = tasks / 10;
    bool earlyRead = false;
    const auto started = std::chrono::steady_clock::now();
    while (!run.WaitForEnd(1)) {
        if (!earlyRead && TasksDone(run) >= early) {
            std::printf("tasks: after %5d: %7.1f MB resident\n", early, ResidentMb());
            earlyRead = true;
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    const auto halt = run.HaltMessage();
    if (halt || TasksDone(run) != tasks) {
        std::fprintf(stderr, "soak: %s\n", halt ? halt->c_str() : "the tasks did not all end");
        return false;
    }
    std::printf("tasks: after %5d: %7.1f MB resident (%.1f s)\n", tasks, ResidentMb(),
                took.count());
    return true;
}

bool SoakRuns(int runs) {
    const std::string program = "Canvas 1\n"
                                "Repeat\n"
                                "  Forward 10\n"
                                "  Left 7\n";
    const auto started = std::chrono::steady_clock::now();
    for (int i = 1; i <= runs; ++i) {
        RunControl run;
        run.SetDrawingArea(200, 150, nullptr);
        if (run.Start(program, "soak.Q9") != StartResult::Started ||
            run.Stop() != StopResult::Stopped) {
            std::fprintf(stderr, "soak: run %d could not be started and stopped\n", i);
            return false;
        }
        if (i == runs / 10) std::printf("runs:  after %5d: %7.1f MB resident\n", i, ResidentMb());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("runs:  after %5d: %7.1f MB resident (%.1f s)\n", runs, ResidentMb(), took.count());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const int tasks = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (tasks < 10 || runs < 10) {
        std::fprintf(stderr, "usage: soak [TASKS] [RUNS]   (each at least 10)\n");
        return 3;
    }
    std::printf("start:             %7.1f MB resident\n", ResidentMb());
    return SoakTasks(tasks) && SoakRuns(runs) ? 0 : 1;
}
