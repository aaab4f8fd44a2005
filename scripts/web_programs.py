#!/usr/bin/env python3
"""Runs every program of tests/programs through the native q9run and through q9run.js on node
(the WebAssembly build) and compares what they give: exit status, standard output, standard
error and the bytes of the picture (--png). The two must agree, except where
tests/programs/web_expectations.txt names the program and says why it differs there.

    scripts/web_programs.py [-j N] [--native Q9RUN] [--wasm Q9RUN.JS] [PROGRAM...]

Exits 0 when every difference is explained, 1 when one is not (or an explained program now
agrees: the line should go), 2 when a runner is missing.
"""

import argparse
import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
PROGRAMS = ROOT / "tests" / "programs"
EXPECTATIONS = PROGRAMS / "web_expectations.txt"
RUN_SECONDS = 60  # a program that runs longer has hung (as the program tests count it)


def read_expectations(path):
    """({program path relative to tests/programs: reason}, {the same for timing}), from lines
    'PATH REASON' (the runs differ) and '~PATH REASON' (the picture follows the timing of the
    program's threads, so only it may differ, on either side and from run to run)."""
    explained, timing = {}, {}
    if not path.exists():
        return explained, timing
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, _, reason = line.partition(" ")
        if not reason.strip():
            sys.exit(f"{path}:{number}: a program without its reason")
        if name.startswith("~"):
            timing[name[1:]] = reason.strip()
        else:
            explained[name] = reason.strip()
    return explained, timing


def run_options(program):
    """The q9run options a program's header lines ask for (its drawing area, its mouse)."""
    options = []
    for line in program.read_text(encoding="latin-1").splitlines():
        line = line.strip()
        if line.startswith("// size:"):
            options += ["--size", line[len("// size:"):].strip()]
        elif line.startswith("// mouse:"):
            options += ["--mouse", line[len("// mouse:"):].strip()]
    return options


def node_worker_failed(stderr):
    """node could not start a thread (EAGAIN on a loaded machine): not the program's doing."""
    return "EAGAIN" in stderr or "Resource temporarily unavailable" in stderr


def run(command, program, workdir, png):
    """(status, stdout, stderr, picture bytes or None) of one run in its own folder."""
    if png.exists():
        png.unlink()
    try:
        done = subprocess.run(
            command + ["--png", str(png)] + run_options(program) + [str(program)],
            cwd=workdir, stdin=subprocess.DEVNULL, capture_output=True,
            timeout=RUN_SECONDS + 30)
        result = (done.returncode, done.stdout.decode("utf-8", "replace"),
                  done.stderr.decode("utf-8", "replace"))
    except subprocess.TimeoutExpired:
        result = ("hung", "", "")
    picture = png.read_bytes() if png.exists() else None
    return result + (picture,)


def compare(program, native, wasm):
    """Differences of one program, as a list of short texts (empty when the runs agree). A
    program whose sprites glide while handlers run draws what the timing of its threads gives
    (on a loaded machine also natively): a difference is confirmed by a second pair of runs."""
    differences = compare_once(program, native, wasm)
    return compare_once(program, native, wasm) if differences else differences


def compare_once(program, native, wasm):
    with tempfile.TemporaryDirectory(prefix="q9-web-programs-") as scratch:
        scratch = pathlib.Path(scratch)
        (scratch / "native").mkdir()
        (scratch / "wasm").mkdir()
        a = run(native, program, scratch / "native", scratch / "native.png")
        b = run(wasm, program, scratch / "wasm", scratch / "wasm.png")
        if node_worker_failed(b[2]):
            b = run(wasm, program, scratch / "wasm", scratch / "wasm.png")
    differences = []
    for what, x, y in zip(("exit status", "stdout", "stderr", "picture"), a, b):
        if x == y:
            continue
        if what == "picture":
            differences.append("picture: " + ("missing on one side" if x is None or y is None
                                              else "different bytes"))
        else:
            differences.append(f"{what}: native {x!r}, node {y!r}")
    return differences


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-j", "--jobs", type=int, default=4)
    parser.add_argument("--native", default=str(ROOT / "build/release/cli/q9run"))
    parser.add_argument("--wasm", default=str(ROOT / "build/emscripten/cli/q9run.js"))
    parser.add_argument("programs", nargs="*", help="programs to compare (default: all)")
    args = parser.parse_args()

    node = shutil.which("node")
    for what, path in (("native q9run", args.native), ("q9run.js", args.wasm),
                       ("node", node or "node")):
        if not pathlib.Path(path).is_file():
            print(f"web_programs: {what} not found ({path})", file=sys.stderr)
            return 2
    os.environ.setdefault("NODE_PATH", "/usr/share/nodejs")
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    native = [args.native]
    wasm = ["timeout", str(RUN_SECONDS + 10), node, "--no-experimental-fetch", args.wasm]

    if args.programs:
        programs = [pathlib.Path(p).resolve() for p in args.programs]
    else:
        programs = sorted(PROGRAMS.rglob("*.Q9"))
    explained, timing = read_expectations(EXPECTATIONS)

    def name_of(program):
        try:
            return program.relative_to(PROGRAMS).as_posix()
        except ValueError:
            return str(program)

    failures = 0
    same = 0
    known = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = pool.map(lambda p: (p, compare(p, native, wasm)), programs)
        for program, differences in results:
            name = name_of(program)
            if name in timing:
                differences = [d for d in differences if not d.startswith("picture:")]
            if not differences:
                same += 1
                if name in explained:
                    print(f"AGREES  {name}: now the same on both sides; remove its line from "
                          f"{EXPECTATIONS.name}")
                    failures += 1
                continue
            if name in explained:
                print(f"known   {name}: {explained[name]}")
                known += 1
                continue
            failures += 1
            print(f"DIFFERS {name}")
            for difference in differences:
                print(f"        {difference[:400]}")
    print(f"web_programs: {len(programs)} programs, {same} identical, "
          f"{known} explained in {EXPECTATIONS.name}, {failures} unexplained")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
