#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a user does with
# `cmake --install build/release --prefix ~/.local`, and checks the installation: the files of
# the desktop application are there and valid, the installed q9run runs an installed example,
# and the installed q9studio finds the installed help pages and examples, also once the whole
# prefix has been moved elsewhere.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Nothing of the user's: no settings (a "helpDir" there would win), no archives.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy
fail() {
    echo "install_test: $*" >&2
    exit 1
}

prefix="$work/prefix"
# The one component by name: the build's install_manifest.txt, a user's record of what an
# installation of the build put where, is left alone.
"$cmake" --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
prefix="$(cd "$prefix" && pwd -P)"

id=io.github.q9studio.Q9Studio
for file in bin/q9run bin/q9studio \
    share/q9studio/help/index.htm share/q9studio/help/ST/Forward.htm \
    share/q9studio/help/BI/abs.htm share/q9studio/help/examples/statements/Forward.Q9 \
    share/q9studio/examples/flower.Q9 share/q9studio/examples/postcard.Q9 \
    share/q9studio/examples/sun.bmp \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/mime/packages/q9studio.xml share/icons/hicolor/scalable/apps/$id.svg \
    share/man/man1/q9run.1.gz share/man/man1/q9studio.1.gz \
    share/doc/q9studio/copyright share/doc/q9studio/changelog.gz; do
    [ -f "$prefix/$file" ] || fail "the installation lacks $file"
done
for program in q9run q9studio; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# The installed runner, on an installed example that imports a picture beside it: the same
# picture as the build's runner draws.
# (Output is read whole before it is searched: grep -q would stop reading at the first match.)
usage="$("$prefix/bin/q9run" --help)" || fail "q9run --help failed"
grep -q '^usage: q9run' <<<"$usage" || fail "q9run --help shows no usage"
"$prefix/bin/q9run" --png "$work/installed.png" "$prefix/share/q9studio/examples/postcard.Q9" ||
    fail "the installed q9run failed on the installed postcard.Q9"
"$build/cli/q9run" --png "$work/built.png" "$prefix/share/q9studio/examples/postcard.Q9"
cmp -s "$work/installed.png" "$work/built.png" ||
    fail "the installed q9run drew postcard.Q9 otherwise than the build's"

# The installed IDE names the folders it found (--help needs no display).
finds_its_data() { # finds_its_data PREFIX
    local usage
    usage="$("$1/bin/q9studio" --help)" || fail "q9studio --help failed"
    grep -qxF "Help pages: $1/share/q9studio/help" <<<"$usage" ||
        fail "the q9studio installed in $1 does not find its help pages: $usage"
    grep -qxF "Examples:   $1/share/q9studio/examples" <<<"$usage" ||
        fail "the q9studio installed in $1 does not find its examples: $usage"
}
finds_its_data "$prefix"

# The desktop files: valid, the menu entry starting the installed program, the file types
# readable by the desktop's database.
entry="$prefix/share/applications/$id.desktop"
grep -qxF "Exec=$prefix/bin/q9studio %F" "$entry" || fail "the menu entry does not start $prefix/bin/q9studio"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
        fail "appstreamcli refused the AppStream file: $(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml")"
fi
if command -v update-mime-database >/dev/null; then
    cp -r "$prefix/share/mime" "$work/mime"
    update-mime-database "$work/mime"
    for type in text/x-q9 application/x-q9-archive; do
        [ -f "$work/mime/$type.xml" ] || fail "the MIME database has no $type"
    done
fi
for page in q9run q9studio; do
    gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "$page.1.gz is damaged"
    if command -v man >/dev/null; then
        warnings="$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
        [ -z "$warnings" ] || fail "$page.1: $warnings"
    fi
done
# Each manual page names every option its program's --help names.
for page in q9run q9studio; do
    usage="$("$prefix/bin/$page" --help)"
    manual="$(zcat "$prefix/share/man/man1/$page.1.gz")"
    manual="${manual//\\-/-}"
    for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$usage" | sort -u); do
        grep -qF -- "$option" <<<"$manual" || fail "$page.1 does not name $option"
    done
done

# The version the programs give is the newest release of the AppStream file and the changelog.
version="$("$prefix/bin/q9studio" --version)"
version="${version#q9studio }"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream file has no release $version"
changelog="$(zcat "$prefix/share/doc/q9studio/changelog.gz")"
grep -qF "q9studio ($version)" <<<"${changelog%%$'\n'*}" ||
    fail "the changelog's newest entry is not $version"

# A moved installation still finds its own data.
mv "$prefix" "$work/moved"
finds_its_data "$work/moved"
echo "install_test: the installation in a temporary prefix is complete and finds its data"
