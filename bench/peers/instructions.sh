#!/usr/bin/env bash
# Instructions that q9run executes for each Q9 workload of bench/peers/workloads, counted by
# callgrind: the steady figure of speed on a shared machine. Given a second q9run, both are
# counted in the same invocation and the ratio (new / old) is printed; above 1.05 a workload
# got more than 5 % slower. The workloads run at the small sizes their programs default to
# (callgrind runs them some 50 times slower than a plain run); the words workload counts a text
# of 1 MB, generated the same way on every machine.
# usage: bench/peers/instructions.sh NEW_Q9RUN [OLD_Q9RUN]
set -euo pipefail
cd "$(dirname "$0")/../.."
new=${1:?usage: instructions.sh NEW_Q9RUN [OLD_Q9RUN]}
old=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 bench/peers/make_text.py "$work/words.txt" 1000000

count() { # q9run workload -> instructions
    local params=()
    [ "$(basename "$2" .Q9)" = words ] && params=(--param "TEXT=$work/words.txt")
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$1" "${params[@]}" "$2" \
        >/dev/null 2>"$work/log"
    grep -o 'Collected : [0-9]*' "$work/log" | grep -o '[0-9]*$'
}

printf '%-13s %15s' workload instructions
[ -n "$old" ] && printf ' %15s %8s' old ratio
echo
for workload in bench/peers/workloads/*.Q9; do
    name=$(basename "$workload" .Q9)
    n=$(count "$new" "$workload")
    printf '%-13s %15s' "$name" "$n"
    if [ -n "$old" ]; then
        o=$(count "$old" "$workload")
        printf ' %15s %8s' "$o" "$(python3 -c "print(f'{$n / $o:.3f}')")"
    fi
    echo
done
