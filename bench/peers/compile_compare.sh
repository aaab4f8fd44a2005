#!/usr/bin/env bash
# Compiles the same 100,000-statement program with Q9 and with CPython 3's compile(), in one
# run, and prints both times and their ratio (Q9 / CPython; below 1 means Q9 is faster).
# usage: bench/peers/compile_compare.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
echo "statements: 100000"
echo "Q9 compile:      ${q9} s (best of 5)"
echo "CPython compile: ${py} s (best of 5)"
python3 -c "print(f'ratio Q9/CPython: {float(\"$q9\")/float(\"$py\"):.3f}')"
