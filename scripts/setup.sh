#!/usr/bin/env bash
# Installs every system package Q9 Studio needs to build, test, run and benchmark.
# Idempotent: does nothing (and prints nothing) when all packages are present. Also installs,
# for the user, the desktop entry of the IDE and the .Q9 and .Q9A file types (below), and
# builds the WebAssembly libraries of the web build once per machine (scripts/wasm_deps.sh,
# silent when they are built).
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
    # The web build: the WebAssembly compiler, the tools that fetch and unpack the source
    # packages its libraries are built from (scripts/wasm_deps.sh), node for q9run.js and a
    # browser for the player's tests.
    emscripten dpkg-dev xz-utils debian-archive-keyring nodejs chromium
)

# For the user: a menu entry for q9studio, its icon, and the .Q9 file type, so that a
# double-click on a program opens it in the IDE. Files are written only when they change, and
# a missing or read-only home folder (a CI machine) is no failure.
install_desktop_entry() {
    local root exe data
    root="$(cd "$(dirname "$0")/.." && pwd)"
    exe="$root/build/release/ide/q9studio"
    data="${XDG_DATA_HOME:-${HOME:-}/.local/share}"
    [ -n "${HOME:-}" ] && mkdir -p "$data" 2>/dev/null && [ -w "$data" ] || return 0
    local changed=0
    put() { # put FILE CONTENT: writes FILE when its content differs
        mkdir -p "$(dirname "$1")"
        if [ ! -f "$1" ] || [ "$(cat "$1")" != "$2" ]; then
            printf '%s\n' "$2" >"$1" && changed=1
        fi
    }
    put "$data/applications/q9studio.desktop" "[Desktop Entry]
Type=Application
Name=Q9 Studio
Comment=Write, colour and run Q9 drawing and animation programs
Exec=\"$exe\" %F
Icon=q9studio
Terminal=false
Categories=Development;Education;IDE;
MimeType=text/x-q9;application/x-q9-archive;"
    put "$data/mime/packages/q9studio.xml" '<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/x-q9">
    <comment>Q9 program</comment>
    <sub-class-of type="text/plain"/>
    <icon name="q9studio"/>
    <glob pattern="*.Q9" case-sensitive="false"/>
  </mime-type>
  <mime-type type="application/x-q9-archive">
    <comment>Published Q9 program</comment>
    <icon name="q9studio"/>
    <glob pattern="*.Q9A" case-sensitive="false"/>
  </mime-type>
</mime-info>'
    put "$data/icons/hicolor/scalable/apps/q9studio.svg" "$(cat "$root/ide/icons/q9studio.svg")"
    [ "$changed" -eq 1 ] || return 0
    command -v update-mime-database >/dev/null && update-mime-database "$data/mime" >/dev/null 2>&1
    command -v update-desktop-database >/dev/null &&
        update-desktop-database "$data/applications" >/dev/null 2>&1
    command -v xdg-mime >/dev/null &&
        xdg-mime default q9studio.desktop text/x-q9 application/x-q9-archive >/dev/null 2>&1
    return 0
}
install_desktop_entry || true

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
