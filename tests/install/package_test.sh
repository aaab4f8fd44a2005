#!/usr/bin/env bash
# Builds the Debian package of the build with cpack into a temporary folder and checks it:
# the main files are in it, under /usr, its dependencies name the libraries the programs open
# at run time, the programs run from the unpacked package, and lintian (when installed) finds
# no error. Exits 77 (skipped) without cpack's tools for packages.
# Usage: package_test.sh CPACK BUILD_DIR
set -euo pipefail
cpack="$1"
build="$2"
for tool in dpkg-deb dpkg-shlibdeps file; do
    if ! command -v "$tool" >/dev/null; then
        echo "package_test: $tool is missing, no package is built"
        exit 77
    fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy
fail() {
    echo "package_test: $*" >&2
    exit 1
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb="$(ls "$work"/out/q9studio_*_*.deb)"

contents="$(dpkg-deb -c "$deb" | awk '{ print $6 }')"
id=io.github.q9studio.Q9Studio
for path in ./usr/bin/q9run ./usr/bin/q9studio \
    ./usr/share/q9studio/help/index.htm ./usr/share/q9studio/help/ST/Forward.htm \
    ./usr/share/q9studio/examples/flower.Q9 \
    ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
    ./usr/share/mime/packages/q9studio.xml ./usr/share/icons/hicolor/scalable/apps/$id.svg \
    ./usr/share/man/man1/q9run.1.gz ./usr/share/man/man1/q9studio.1.gz \
    ./usr/share/doc/q9studio/copyright ./usr/share/doc/q9studio/changelog.gz; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
grep -v '^\./usr/' <<<"$contents" | grep -v '^\./$' && fail "the package holds files outside /usr"

depends="$(dpkg-deb -f "$deb" Depends)"
# Opened when first used (dpkg-shlibdeps cannot see them: SDL2, libzip, cairo, FreeType,
# fontconfig, giflib), the fonts, and one found by it (Qt).
for package in libsdl2-2.0-0 libzip4 fonts-dejavu-core libqt6widgets6 libcairo2 \
    libfreetype6 libfontconfig1 libgif7; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "the package does not depend on $package: $depends"
done

# The unpacked package: the menu entry names /usr/bin/q9studio, and its programs run and find
# their data where they were unpacked.
dpkg-deb -x "$deb" "$work/root"
root="$(cd "$work/root" && pwd -P)"
grep -qxF "Exec=/usr/bin/q9studio %F" "$root/usr/share/applications/$id.desktop" ||
    fail "the package's menu entry does not start /usr/bin/q9studio"
"$root/usr/bin/q9run" --png "$work/flower.png" "$root/usr/share/q9studio/examples/flower.Q9" ||
    fail "the packaged q9run failed on flower.Q9"
usage="$("$root/usr/bin/q9studio" --help)" || fail "the packaged q9studio --help failed"
grep -qxF "Help pages: $root/usr/share/q9studio/help" <<<"$usage" ||
    fail "the packaged q9studio does not find its help pages"

if command -v lintian >/dev/null; then
    report="$(lintian --fail-on error "$deb" 2>&1)" || fail "lintian: $report"
fi
echo "package_test: $(basename "$deb") holds the programs and their data"
