#!/usr/bin/env bash
# Set-up, configure, build and run every test of the release and asan presets; then a short
# fuzzing run of every fuzz target. Exits non-zero on any failure.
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

if [ -x scripts/fuzz.sh ]; then
    echo "== fuzz: short runs"
    bash scripts/fuzz.sh 30 || status=1
fi

exit $status
