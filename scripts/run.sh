#!/usr/bin/env bash
# Set-up, build, then run the main job: the headless runner draws an example program and saves
# the picture as a PNG (the IDE will open the example instead once it exists).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target q9run >/dev/null

q9run=build/release/cli/q9run
picture=build/flower.png
echo "Drawing examples/flower.Q9 with $q9run:"
"$q9run" --size 640x480 --png "$picture" examples/flower.Q9
echo "The picture is in $(pwd)/$picture"
echo
echo "Try '$q9run --help' for the runner's options, or run another example:"
echo "  $q9run --png square.png examples/square.Q9"
