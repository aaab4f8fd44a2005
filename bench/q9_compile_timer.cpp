// Compiles a .Q9 file several times and prints the best wall time in seconds. Used by
// bench/peers/compile_compare.sh to compare with CPython in the same run.
#include "core/program.h"
#include "core/var.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace q9;

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: q9_compile_timer FILE [REPEATS]\n");
        return 3;
    }
    std::string text;
    if (!Q9_ReadSourceFile(argv[1], text)) {
        std::fprintf(stderr, "q9_compile_timer: cannot read %s\n", argv[1]);
        return 3;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        Q9_VarTable functions(16);
        const auto t0 = std::chrono::steady_clock::now();
        Q9_Program program(argv[1], text.data(), text.size(), true, &functions);
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        if (program.Status != Q9_ProgramStatus::Ready) {
            std::fprintf(stderr, "q9_compile_timer: compile error: %s\n",
                         program.ErrorText().c_str());
            return 2;
        }
        best = std::min(best, dt.count());
    }
    std::printf("%.4f\n", best);
    return 0;
}
