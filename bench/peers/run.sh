#!/usr/bin/env bash
# Side-by-side interpreter benchmarks: builds q9run (release) of this checkout, installs the
# peers, and prints the table of the goals (Markdown; bench/peers/run.py says what is measured).
#
# usage: bench/peers/run.sh [--before-rev REV | --before OLD_Q9RUN] [--jobs N] [run.py options]
#   --before-rev REV   build q9run of the git revision REV (a release build of that target only,
#                      in a worktree and build folder of its own under a temporary folder,
#                      removed at the end) and measure it beside this checkout's
#   --before FILE      measure an existing q9run beside this checkout's
#   --jobs N           parallel build jobs (default: CMake's)
#   --small ...        the table of earlier versions: small sizes, also UCBLogo, start-up
#                      subtracted
# Other options and workload names go to run.py (--repeats, --startup-runs, --clock cpu, ...).
set -euo pipefail
cd "$(dirname "$0")/../.."
before_rev=""
before=""
jobs=()
passed=()
while [ $# -gt 0 ]; do
    case "$1" in
    --before-rev) before_rev=${2:?--before-rev needs a revision}; shift 2 ;;
    --before) before=${2:?--before needs a q9run}; shift 2 ;;
    --jobs) jobs=(-j "${2:?--jobs needs a number}"); shift 2 ;;
    *) passed+=("$1"); shift ;;
    esac
done

bash scripts/setup.sh
bash bench/peers/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target q9run "${jobs[@]}" >/dev/null
after_label="$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . || echo ' with changes') (this checkout)"

labels=(--after-label "$after_label")
if [ -n "$before_rev" ]; then
    commit=$(git rev-parse --verify "$before_rev^{commit}")
    scratch=$(mktemp -d)
    tree="$scratch/src"
    trap 'git worktree remove --force "$tree" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
    git worktree add --detach "$tree" "$commit" >/dev/null 2>&1
    echo "building q9run of $before_rev ($(git rev-parse --short "$commit")) ..." >&2
    (cd "$tree" && cmake --preset release >/dev/null &&
        cmake --build --preset release --target q9run "${jobs[@]}" >/dev/null)
    before="$tree/build/release/cli/q9run"
    labels+=(--before-label "$before_rev ($(git rev-parse --short "$commit"))")
fi
if [ -n "$before" ]; then
    labels+=(--before "$before")
    [ -n "$before_rev" ] || labels+=(--before-label "$before")
fi
python3 bench/peers/run.py build/release/cli/q9run "${labels[@]}" "${passed[@]}"
