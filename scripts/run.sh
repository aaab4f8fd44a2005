#!/usr/bin/env bash
# Set-up, build, then start the IDE, q9studio, with an example program open. Without a display
# (a server, a container) it says so and draws the example with the headless runner instead,
# saving the picture as a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
example=examples/flower.Q9

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    cmake --build --preset release --target q9studio >/dev/null
    # The web player that Quick Publish (with page) puts beside a page, so that it plays.
    if command -v emcc >/dev/null && command -v node >/dev/null; then
        export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
        { cmake --preset emscripten && cmake --build --preset emscripten --target q9web; } \
            >/dev/null || echo "The web player could not be built: published pages will not play"
    fi
    echo "Starting Q9 Studio with $example"
    exec build/release/ide/q9studio "$example"
fi

cmake --build --preset release --target q9run >/dev/null
q9run=build/release/cli/q9run
picture=build/flower.png
echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set), so the IDE cannot"
echo "open a window here. Drawing $example with the headless runner $q9run instead:"
"$q9run" --size 640x480 --png "$picture" "$example"
echo "The picture is in $(pwd)/$picture"
echo
echo "On a desktop, scripts/run.sh starts the IDE; with only a virtual display:"
echo "  xvfb-run -s \"-screen 0 1280x800x24\" scripts/run.sh"
echo "Try '$q9run --help' for the runner's options, or run another example:"
echo "  $q9run --png square.png examples/square.Q9"
