#!/usr/bin/env bash
# Start-up beside CPython and Lua: the time from starting the process to its end for a program
# that does nothing (Q9: "x = 1", which still makes the run's drawing surface; Python: -c 1;
# Lua: -e ''), and `q9run --check` of the same file (start, read, compile). Each is started
# many times; the table gives the median wall time and the median processor time (user +
# system, of the process and its threads) and both as a fraction of CPython's. Run it on a
# quiet machine: start-up times drift with whatever else runs.
# usage: bench/peers/startup_compare.sh [BUILD_DIR] [RUNS]   (default build/release, 60)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
runs=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'x = 1\n' >"$work/empty.Q9"

python3 - "$build/cli/q9run" "$work/empty.Q9" "$runs" <<'PY'
import os, resource, shutil, statistics, subprocess, sys, time
q9run, program, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
# The system's own CPython, not a shim in front of it: a shim's shell start-up is not Python's.
python = next((p for p in ("/usr/bin/python3", shutil.which("python3")) if p and os.path.exists(p)))
commands = [("q9run x = 1", [q9run, program]), ("q9run --check", [q9run, "--check", program]),
            ("python3 -c 1", [python, "-c", "1"])]
for lua in ("lua5.4", "lua"):
    if shutil.which(lua):
        commands.append((f"{lua} -e ''", [shutil.which(lua), "-e", ""]))
        break

def measure(argv):
    walls, cpus = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        walls.append(time.perf_counter() - t0)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    return statistics.median(walls), statistics.median(cpus)

results = [(name, *measure(argv)) for name, argv in commands]
base_wall, base_cpu = next((w, c) for n, w, c in results if n.startswith("python3"))
print(f"median of {runs} starts; ms, and the fraction of CPython's")
print(f"{'command':<16}{'wall':>8}{'x py':>7}{'cpu':>8}{'x py':>7}")
for name, wall, cpu in results:
    print(f"{name:<16}{wall * 1e3:8.1f}{wall / base_wall:7.2f}{cpu * 1e3:8.1f}"
          f"{cpu / base_cpu if base_cpu else 0:7.2f}")
PY
