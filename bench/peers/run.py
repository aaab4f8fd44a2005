#!/usr/bin/env python3
"""Runs the same workloads in Q9 (q9run), Python 3, Lua 5.4 and UCBLogo, side by side in one
invocation, and prints the median (and the minimum) time of each and the ratio Q9 / peer.

The workloads: loop (3,000,000 additions), fib (naive fib(25)), strings (100,000
concatenations), lists (push 1,000,000 numbers, sum them by index) and lines (20,000 line
segments, Forward 5 and Left 91, drawn by q9run headless, Python's turtle with tracer(0) and
UCBLogo; Lua has no turtle).

The time of a run is the CPU time (user + system) of the interpreter's process: on a shared
machine it varies far less than the wall time, which counts the time other work has the
processor. Work an X server does for UCBLogo and the turtle is not theirs, so it is not
counted. Q9_BENCH_CLOCK=wall measures the wall time instead. Each interpreter's start-up time
(an empty program run just before each run of a workload) is subtracted, so the table compares
the work itself.

Python 3 is the distribution's /usr/bin/python3 (the one bench/peers/setup.sh installs, with
Tk for the turtle) when it exists, else the Python running this script. Debian's UCBLogo is a
wxWidgets program that needs a display and shows its output in its window: without DISPLAY a
private Xvfb server is started for it.

usage: run.py Q9RUN [REPEATS] [WORKLOAD ...]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORKLOADS = ["loop", "fib", "strings", "lists", "lines"]
TIMEOUT = 120  # seconds per run; a slower peer is reported as not finishing


def peers(q9run):
    """The interpreters to compare; Q9_PEERS="Python 3,Lua 5.4" keeps Q9 and the named ones."""
    wanted = os.environ.get("Q9_PEERS")
    chosen = [p for p in all_peers(q9run)
              if not wanted or p[0] == "Q9" or p[0] in wanted.split(",")]
    return chosen


def all_peers(q9run):
    return [
        ("Q9", "Q9", [q9run]),
        ("Python 3", "py", [python3()]),
        ("Lua 5.4", "lua", [shutil.which("lua5.4") or "lua5.4"]),
        ("UCBLogo", "lg", [shutil.which("ucblogo") or "ucblogo"]),
    ]


def python3():
    """The distribution's Python 3 when present, else the one running this script."""
    return "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


def wall_clock():
    return os.environ.get("Q9_BENCH_CLOCK", "cpu") == "wall"


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def start_display():
    """A private X server for UCBLogo when there is no display; returns the process or None."""
    if os.environ.get("DISPLAY") or not shutil.which("Xvfb"):
        return None
    server = subprocess.Popen(["Xvfb", ":97", "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    os.environ["DISPLAY"] = ":97"
    return server


def run_times(command, repeats):
    """The times of 'repeats' runs (None and the reason when a run fails)."""
    times = []
    output = ""
    for _ in range(repeats):
        start = time.perf_counter()
        cpu_start = children_cpu()
        try:
            done = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT,
                                  stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return None, f"did not finish within {TIMEOUT} s"
        wall = time.perf_counter() - start
        times.append(wall if wall_clock() else children_cpu() - cpu_start)
        if done.returncode != 0:
            return None, (done.stdout + done.stderr).strip()[-200:]
        output = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else ""
    return times, output


def main():
    q9run = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/release/cli/q9run"
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    chosen = sys.argv[3:] or WORKLOADS
    display = start_display()
    try:
        rows = measure(q9run, repeats, chosen)
    finally:
        if display:
            display.terminate()
    report(q9run, repeats, rows)


def work_times(pairs):
    """Median and minimum of the work itself, from runs of the workload each paired with a run of
    the empty program just before it: the median of the differences of the pairs, and the
    least workload run less the least empty run. Pairing keeps the figures honest on a busy
    machine, where start-up alone drifts by as much as the shorter workloads take."""
    if pairs is None:
        return None
    work = [w for w, _ in pairs]
    empty = [e for _, e in pairs]
    # A figure that is not above zero says only that the work was lost in the start-up's own
    # variation: it is shown as "-" and gives no ratio.
    median = statistics.median(w - e for w, e in pairs)
    least = min(work) - min(empty)
    return {"median": median if median > 0 else None, "min": least if least > 0 else None}


def paired_times(command, workload, empty, repeats):
    """Runs the workload 'repeats' times, each after one run of the empty program; the pairs
    of times (None and the reason when a run fails), and the workload's output."""
    pairs = []
    output = ""
    for _ in range(repeats):
        e, _ = run_times(command + [empty], 1)
        w, out = run_times(command + [workload], 1)
        if w is None:
            return None, out
        pairs.append((w[0], e[0] if e else 0.0))
        output = out
    return pairs, output


def measure(q9run, repeats, chosen):
    rows = []
    for work in chosen:
        times = {}
        for name, ext, command in peers(q9run):
            path = os.path.join(HERE, "workloads", f"{work}.{ext}")
            empty = os.path.join(HERE, "workloads", f"empty.{ext}")
            if shutil.which(command[0]) is None and not os.path.exists(command[0]):
                times[name] = (None, "not installed")
                continue
            if not os.path.exists(path):
                times[name] = (None, "no such workload for this peer")
                continue
            pairs, out = paired_times(command, path, empty, repeats)
            times[name] = (work_times(pairs), out)
        rows.append((work, times))
    return rows


def report(q9run, repeats, rows):
    names = [p[0] for p in peers(q9run)]
    for statistic in ("median", "min"):
        clock = "wall time" if wall_clock() else "CPU time (user + system)"
        print(f"{statistic} of {repeats} runs, {clock} in seconds, start-up subtracted "
              "(ratio = Q9 / peer; below 1 means Q9 is faster)")
        print(f"{'workload':<10}" + "".join(f"{n:>12}" for n in names) +
              "".join(f"{'Q9/' + n:>14}" for n in names[1:]))
        for work, times in rows:
            value = {n: times[n][0][statistic] if times[n][0] else None for n in names}
            line = f"{work:<10}"
            for n in names:
                line += f"{value[n]:>12.3f}" if value[n] is not None else f"{'-':>12}"
            for n in names[1:]:
                q9, t = value["Q9"], value[n]
                line += f"{q9 / t:>14.3g}" if q9 is not None and t else f"{'-':>14}"
            print(line)
        print("(- : not measured, or the work was lost in the variation of the start-up time)")
        print()
    for work, times in rows:
        for n in names:
            t, out = times[n]
            if t is None:
                print(f"  {work} / {n}: {out}")


if __name__ == "__main__":
    main()
