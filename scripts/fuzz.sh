#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, ASan+UBSan) and runs each for the given
# number of seconds (default 30) on a scratch copy of its seed corpus; with target names
# (fuzz_bmp ...) only those are built and run, one after the other.
# usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
only=("$@")

cmake --preset fuzz >/dev/null
if [ ${#only[@]} -gt 0 ]; then
    cmake --build --preset fuzz --target "${only[@]}"
else
    cmake --build --preset fuzz --target fuzzers
fi

root=$(pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The targets run in a folder of their own, apart from their corpora and logs: the programs'
# files go there, and the archive targets check that a sandboxed run changed nothing in it.
mkdir "$scratch/work"
status=0
for target in build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
    corpus="$scratch/$name"
    mkdir -p "$corpus"
    seeds="tests/fuzz/corpus/${name#fuzz_}"
    [ -d "$seeds" ] && cp "$seeds"/* "$corpus"/ 2>/dev/null || true
    # The example and test programs are real seeds for everything that reads program text.
    dict=()
    case "$name" in
    fuzz_compile | fuzz_run)
        cp examples/*.Q9 "$corpus"/
        find tests/programs -name '*.Q9' -exec cp -t "$corpus"/ {} + 2>/dev/null || true
        dict=(-dict="$root/tests/fuzz/run.dict")
        ;;
    fuzz_q9_file)
        cp examples/*.Q9 "$corpus"/
        ;;
    fuzz_gif | fuzz_wav | fuzz_png)
        dict=(-dict="$root/tests/fuzz/${name#fuzz_}.dict")
        ;;
    esac
    echo "== $name for ${seconds}s"
    if ! (cd "$scratch/work" && "$root/$target" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=0 "${dict[@]}" "$corpus" 2>"$scratch/$name.log"); then
        tail -n 40 "$scratch/$name.log"
        status=1
    else
        grep -E '^#[0-9]+[[:space:]]+DONE' "$scratch/$name.log" || tail -n 2 "$scratch/$name.log"
    fi
done
exit $status
