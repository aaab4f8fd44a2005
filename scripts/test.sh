#!/usr/bin/env bash
# Set-up, configure, build and run every test of the release and asan presets; the emscripten
# build with the program tests through node and the web player in headless Chromium; then a
# short fuzzing run of every fuzz target. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

export SDL_AUDIODRIVER=dummy
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

status=0
echo "== layers: include directions"
python3 scripts/check_layers.py || status=1

for preset in release asan; do
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "== $preset: tests"
    if ! ctest --preset "$preset" -j2; then
        status=1
    fi
done

# The WebAssembly build: q9run.js must give, through node, what the native q9run gives for
# every program test (scripts/web_programs.py; its libraries are built once per machine).
echo "== emscripten: build and programs through node"
if ! command -v emcc >/dev/null || ! command -v node >/dev/null; then
    echo "emscripten: skipped, emcc or node is not installed"
elif ! { cmake --preset emscripten >/dev/null && cmake --build --preset emscripten; }; then
    status=1
elif ! python3 scripts/web_programs.py -j 2 >"${TMPDIR:-/tmp}/q9-web-programs.$$" 2>&1; then
    cat "${TMPDIR:-/tmp}/q9-web-programs.$$"
    status=1
else
    tail -n 1 "${TMPDIR:-/tmp}/q9-web-programs.$$"
fi
rm -f "${TMPDIR:-/tmp}/q9-web-programs.$$"

# The web player in headless Chromium: published programs played on a page against q9run
# --png, keys and clicks, a sound's time, the error line (scripts/web_browser_tests.py).
chromium="${Q9_CHROMIUM:-/usr/bin/chromium}"
player_missing=""
if [ ! -x "$chromium" ]; then
    player_missing="no Chromium at $chromium"
elif [ ! -f build/emscripten/web/player/q9web.js ]; then
    player_missing="the emscripten build made no player"
fi
web_stage() { # web_stage TITLE SCRIPT: one browser stage, skipped with the reason above
    echo "== web player: $1"
    if [ -n "$player_missing" ]; then
        echo "web player: $1 skipped, $player_missing"
    elif ! python3 "$2" --player build/emscripten/web/player --q9run build/release/cli/q9run \
            --chromium "$chromium"; then
        status=1
    fi
}
web_stage "headless Chromium" scripts/web_browser_tests.py
# Every example published and served as a user does it (q9run --publish --page, q9run
# --serve), played in headless Chromium against q9run --png (scripts/web_examples.py).
web_stage "the examples on their pages" scripts/web_examples.py

if [ -x scripts/fuzz.sh ]; then
    echo "== fuzz: short runs"
    bash scripts/fuzz.sh 30 || status=1
fi

exit $status
