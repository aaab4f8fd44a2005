#!/usr/bin/env bash
# Side-by-side interpreter benchmarks: builds q9run (release), installs the peers, and prints
# the ratio table. usage: bench/peers/run.sh [REPEATS] [WORKLOAD ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh
bash bench/peers/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target q9run >/dev/null
exec python3 bench/peers/run.py build/release/cli/q9run "$@"
