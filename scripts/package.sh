#!/usr/bin/env bash
# Builds the Debian package of Q9 Studio: a release build for the prefix /usr in build/package,
# with Debian's compiler and linker flags (dpkg-buildflags, every hardening feature), then
# cpack's DEB generator. Prints the path of the .deb. Checks it with lintian when lintian is
# installed (scripts/setup.sh installs it): an error fails the script. Only the path goes to
# standard output (deb="$(scripts/package.sh)"); the build's and lintian's reports go to
# standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >&2
build=build/package

# Debian's flags; CMake reads CFLAGS, CXXFLAGS and LDFLAGS when it first configures a folder,
# but not CPPFLAGS, which carries _FORTIFY_SOURCE.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"

# The web player that published pages play with (the emscripten preset): the package carries
# it, so that Quick Publish (with page) writes a page that plays.
player=""
if command -v emcc >/dev/null && command -v node >/dev/null; then
    export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
    cmake --preset emscripten >/dev/null
    cmake --build --preset emscripten --target q9web >&2
    player="$PWD/build/emscripten/web/player"
else
    echo "package: emcc or node is missing: the package has no web player" >&2
fi

rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQ9_BUILD_BENCH=OFF ${player:+-DQ9_WEB_PLAYER_DIR="$player"} >/dev/null
# What the package holds (the install rules' targets), not the tests.
cmake --build "$build" --target q9run q9studio help_pages example_programs installed_pages >&2
(cd "$build" && cpack -G DEB >&2)
deb="$(ls "$PWD/$build"/q9studio_*.deb)"

if command -v lintian >/dev/null; then
    # Root is what this script often runs as (a container); lintian only advises against it.
    lintian_status=0
    report="$(lintian --fail-on error "$deb" 2>&1)" || lintian_status=$?
    grep -v '^running with root privileges' <<<"$report" >&2 || true
    if [ "$lintian_status" -ne 0 ]; then
        echo "package: lintian found errors in $deb" >&2
        exit 1
    fi
fi
echo "$deb"
