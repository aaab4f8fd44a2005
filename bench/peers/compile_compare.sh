#!/usr/bin/env bash
# Compile speed beside CPython, in one run.
#
# 1. What a user waits for: `q9run --check` (start the process, read and compile the file) of
#    25k to 200k lines of "x = x + 1", against CPython's compile() of the same text. The table
#    gives both times, their ratio (below 1 means Q9 is faster) and how Q9's time grows from one
#    size to the next (2.0 per doubling is linear).
# 2. The compiler alone on a mixed 100,000-statement program (assignments, If chains, loops,
#    calls), against compile() of the equivalent Python program.
# Times are the best of several runs.
# usage: bench/peers/compile_compare.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$build/cli/q9run" "$work" <<'PY'
import subprocess, sys, time
q9run, work = sys.argv[1], sys.argv[2]

def best(action, repeats=5):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        action()
        times.append(time.perf_counter() - t0)
    return min(times)

print("q9run --check of N lines of 'x = x + 1' beside CPython compile() of the same text")
print(f"{'lines':>8} {'q9run --check':>14} {'CPython':>9} {'ratio':>7} {'Q9 growth':>10}")
previous = None
for n in (25000, 50000, 100000, 200000):
    text = "x = 0\n" + "x = x + 1\n" * n
    path = f"{work}/lines{n}.Q9"
    with open(path, "w") as f:
        f.write(text)
    q9 = best(lambda: subprocess.run([q9run, "--check", path], check=True,
                                     stdout=subprocess.DEVNULL))
    py = best(lambda: compile(text, "prog.py", "exec"))
    growth = f"{q9 / previous:.2f}" if previous else "-"
    print(f"{n:>8} {q9:>13.3f}s {py:>8.3f}s {q9 / py:>7.3f} {growth:>10}")
    previous = q9
PY

echo
python3 bench/peers/gen_compile_workload.py 100000 "$work/prog.Q9" "$work/prog.py"
q9=$("$build/bench/q9_compile_timer" "$work/prog.Q9" 5)
py=$(python3 - "$work/prog.py" <<'PY'
import sys, time
src = open(sys.argv[1]).read()
best = 1e9
for _ in range(5):
    t0 = time.perf_counter()
    compile(src, "prog.py", "exec")
    best = min(best, time.perf_counter() - t0)
print(f"{best:.4f}")
PY
)
echo "Mixed program of 100000 statements, the compiler alone"
echo "Q9 compile:      ${q9} s (best of 5)"
echo "CPython compile: ${py} s (best of 5)"
python3 -c "print(f'ratio Q9/CPython: {float(\"$q9\")/float(\"$py\"):.3f}')"
