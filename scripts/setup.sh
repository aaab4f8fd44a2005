#!/usr/bin/env bash
# Installs every system package Q9 Studio needs to build, test, run and benchmark.
# Idempotent: does nothing (and prints nothing) when all packages are present. Also builds the
# WebAssembly libraries of the web build once per machine (scripts/wasm_deps.sh, silent when
# they are built). The menu entry and the file types of the IDE come with installing it
# (README.md, "Installing").
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev
    libcairo2-dev libfontconfig-dev libfreetype-dev
    libzip-dev zlib1g-dev
    libsdl2-dev
    libgif-dev
    fonts-dejavu-core fonts-dejavu-extra fonts-liberation
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    xvfb
    python3
    desktop-file-utils appstream lintian file
    # The web build: the WebAssembly compiler, the tools that fetch and unpack the source
    # packages its libraries are built from (scripts/wasm_deps.sh), node for q9run.js and a
    # browser for the player's tests.
    emscripten dpkg-dev xz-utils debian-archive-keyring nodejs chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    echo "setup: done"
fi

# The libraries of the web build: nothing to do (and nothing printed) once they are built.
# A failure leaves the native set-up usable; the emscripten build then says what is missing.
if ! bash "$(dirname "$0")/wasm_deps.sh"; then
    echo "setup: the WebAssembly libraries could not be built (see above)" >&2
fi
