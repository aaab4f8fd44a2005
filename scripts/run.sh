#!/usr/bin/env bash
# Set-up, build, then run the main job. Until the engine and the IDE exist, it builds q9run and
# says what is available.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

q9run=build/release/cli/q9run
echo "Built $q9run."
"$q9run" --help
