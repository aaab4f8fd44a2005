#!/usr/bin/env bash
# Set-up, build, then run the main job: until the drawing engine and the IDE exist, the
# headless runner runs an example program that needs no drawing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target q9run >/dev/null

q9run=build/release/cli/q9run
echo "Running examples/primes.Q9 with $q9run:"
"$q9run" examples/primes.Q9
echo
echo "Try '$q9run --help' for the runner's options."
