#!/usr/bin/env bash
# Builds the C libraries the WebAssembly build links, as static wasm32 libraries compiled with
# -pthread: zlib, giflib, FreeType (on that zlib), libzip, pixman and cairo 1.16 (image
# surfaces and the FreeType font backend only: no fontconfig, PNG, X11, xcb or GL). The
# sources are Debian's source packages of the release the machine runs, fetched with
# `apt-get source` through an apt configuration of our own (its own sources list, lists, cache
# and state), so the machine's apt set-up is neither read for sources nor changed. Nothing
# prebuilt is downloaded.
#
# The libraries are installed into
#   ${Q9_WASM_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/q9studio/wasm-KEY}
# (include/, lib/, lib/pkgconfig/), where KEY is a hash of this script: a changed recipe builds
# into a new folder, and the emscripten preset of CMakePresets.json computes the same path. A
# run that finds the folder does nothing and prints nothing. The build goes into PREFIX.tmp
# and is renamed at the end, so an interrupted run never leaves a prefix that looks complete;
# the next run goes on with the libraries the interrupted one had not finished.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
key="$(sha256sum "$here/wasm_deps.sh" | cut -c1-16)"
PREFIX="${Q9_WASM_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/q9studio/wasm-$key}"
[ -d "$PREFIX" ] && exit 0

for tool in emcc emcmake emconfigure emmake emar apt-get dpkg-source cmake make; do
    if ! command -v "$tool" >/dev/null; then
        echo "wasm_deps: '$tool' is missing (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

mkdir -p "$(dirname "$PREFIX")"
# Two runs at once (two checkouts testing together) build once: the second waits here.
exec 9>"$PREFIX.lock"
flock 9
[ -d "$PREFIX" ] && exit 0

STAGE="$PREFIX.tmp"
mkdir -p "$STAGE/include" "$STAGE/lib/pkgconfig"
work="$(mktemp -d "${TMPDIR:-/tmp}/q9-wasm-deps.XXXXXX")"
trap 'rm -rf "$work"' EXIT

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
export CFLAGS="-O2 -pthread"
export CXXFLAGS="-O2 -pthread"
export LDFLAGS="-pthread"
# pkg-config sees only the libraries built here, never the machine's.
export EM_PKG_CONFIG_PATH="$STAGE/lib/pkgconfig"
export EM_PKG_CONFIG_LIBDIR="$STAGE/lib/pkgconfig"
export PKG_CONFIG_PATH="$STAGE/lib/pkgconfig"
export PKG_CONFIG_LIBDIR="$STAGE/lib/pkgconfig"

log="$work/build.log"
fail() {
    echo "wasm_deps: $1 failed; the end of its log:" >&2
    tail -n 40 "$log" >&2
    exit 1
}

# --- Debian's source packages, through a private apt configuration ---------------------------
apt_dir="$work/apt"
apt_conf="$apt_dir/apt.conf"
apt_ready=0
setup_apt() {
    [ "$apt_ready" -eq 1 ] && return 0
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/state" \
        "$apt_dir/sources.list.d" "$apt_dir/preferences.d"
    cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $codename-security main
EOF
    cat >"$apt_conf" <<EOF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::Etc::Preferences "$apt_dir/preferences";
Dir::Etc::PreferencesParts "$apt_dir/preferences.d";
Dir::State "$apt_dir/state";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
Debug::NoLocking "true";
APT::Sandbox::User "root";
Acquire::Languages "none";
EOF
    echo "wasm_deps: fetching the source package lists" >>"$log"
    apt-get -c "$apt_conf" -q update >>"$log" 2>&1 || fail "apt-get update (source lists)"
    apt_ready=1
}

# fetch PACKAGE: unpacks Debian's source of PACKAGE into $work/src/PACKAGE, with Debian's
# patches when all of the package's files can be fetched, else from the upstream tarball alone
# (a Debian diff of an old package is sometimes missing from the mirror).
fetch() {
    local pkg="$1" dir="$work/dl/$1" dsc orig
    setup_apt
    mkdir -p "$dir"
    (cd "$dir" && apt-get -c "$apt_conf" -q source --download-only "$pkg") >>"$log" 2>&1 || true
    dsc="$(ls "$dir"/*.dsc 2>/dev/null | head -n 1)"
    [ -n "$dsc" ] || fail "apt-get source $pkg"
    if (cd "$dir" && dpkg-source -x "$(basename "$dsc")" "$work/src/$pkg") >>"$log" 2>&1; then
        return 0
    fi
    rm -rf "$work/src/$pkg"
    orig="$(ls "$dir"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1)"
    [ -n "$orig" ] || fail "unpacking $pkg"
    mkdir -p "$work/src/$pkg"
    tar -xf "$orig" -C "$work/src/$pkg" --strip-components=1 >>"$log" 2>&1 || fail "unpacking $pkg"
    echo "wasm_deps: $pkg: Debian's patches could not be fetched; using the upstream source" >>"$log"
}

version_of() { # the upstream version of an unpacked source, from its folder's .dsc
    local dsc
    dsc="$(ls "$work/dl/$1"/*.dsc | head -n 1)"
    sed -n 's/^Version: //p' "$dsc" | head -n 1
}

# Each library is marked done in the stage once installed: an interrupted run goes on from the
# first library that was not.
build() { # build NAME: runs build_NAME unless the stage has it
    local name="$1"
    if [ -f "$STAGE/.done-$name" ]; then
        return 0
    fi
    : >"$log"
    local start=$SECONDS
    "build_$name"
    touch "$STAGE/.done-$name"
    echo "wasm_deps: $name $(version_of "$name") ($((SECONDS - start)) s)"
}

cmake_lib() { # cmake_lib SOURCE-DIR [OPTIONS...]: configures, builds and installs a CMake project
    local src="$1"
    shift
    emcmake cmake -S "$src" -B "$src/_build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$STAGE" -DCMAKE_PREFIX_PATH="$STAGE" \
        -DCMAKE_FIND_ROOT_PATH="$STAGE" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_C_FLAGS="$CFLAGS" "$@" >>"$log" 2>&1 &&
        cmake --build "$src/_build" -j "$jobs" >>"$log" 2>&1 &&
        cmake --install "$src/_build" >>"$log" 2>&1
}

# Autotools packages of before 2019 do not know the host wasm32-unknown-emscripten: they take
# the config.sub of a newer package (pixman's).
config_sub=""
autotools_host() { # autotools_host SOURCE-DIR: gives the source a config.sub that knows wasm32
    local src="$1" f
    if ! sh "$src/config.sub" wasm32-unknown-emscripten >/dev/null 2>&1; then
        [ -n "$config_sub" ] || fail "finding a config.sub that knows wasm32"
        for f in $(find "$src" -name config.sub); do cp "$config_sub" "$f"; done
    fi
}

# Debian's patches touch configure.ac and Makefile.am: the generated files are dated after them
# so that make does not try to run autoconf and automake, which the build does not need.
settle_timestamps() {
    local src="$1"
    find "$src" -exec touch -h -d '2000-01-01 00:00:00' {} +
    find "$src" -name aclocal.m4 -exec touch -d '2000-01-01 00:01:00' {} +
    find "$src" \( -name configure -o -name 'config.h.in' -o -name 'Makefile.in' \) \
        -exec touch -d '2000-01-01 00:02:00' {} +
}

build_zlib() {
    fetch zlib
    local src="$work/src/zlib"
    (cd "$src" && emconfigure ./configure --static --prefix="$STAGE" &&
        emmake make -j "$jobs" libz.a && emmake make install) >>"$log" 2>&1 ||
        fail zlib
    rm -f "$STAGE"/lib/libz.so*
}

build_giflib() {
    fetch giflib
    local src="$work/src/giflib" o
    # Only the library: its Makefile also builds tools and documentation.
    (cd "$src" && for o in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray; do
        emcc $CFLAGS -c "$o.c" -o "$o.o" || exit 1
    done && emar rcs libgif.a ./*.o) >>"$log" 2>&1 || fail giflib
    cp "$src/gif_lib.h" "$STAGE/include/"
    cp "$src/libgif.a" "$STAGE/lib/"
}

build_freetype() {
    fetch freetype
    # The zlib built above, not FreeType's bundled copy: two zlibs in one program collide when
    # it is linked.
    cmake_lib "$work/src/freetype" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
        -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON ||
        fail freetype
}

build_libzip() {
    fetch libzip
    # CMake's type-size check reads 9 for off_t and size_t under this emscripten: the sizes of
    # wasm32 are given.
    cmake_lib "$work/src/libzip" -DHAVE_SIZEOF_OFF_T=TRUE -DSIZEOF_OFF_T=8 \
        -DHAVE_SIZEOF_SIZE_T=TRUE -DSIZEOF_SIZE_T=4 \
        -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF ||
        fail libzip
}

build_pixman() {
    fetch pixman
    local src="$work/src/pixman"
    settle_timestamps "$src"
    autotools_host "$src"
    (cd "$src" && emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$STAGE" \
        --enable-static --disable-shared --disable-openmp --disable-gtk --disable-libpng \
        --disable-mmx --disable-sse2 --disable-ssse3 --disable-vmx --disable-arm-simd \
        --disable-arm-neon --disable-arm-iwmmxt --disable-mips-dspr2 --disable-loongson-mmi &&
        emmake make -C pixman -j "$jobs" && emmake make -C pixman install &&
        emmake make install-pkgconfigDATA) >>"$log" 2>&1 || fail pixman
}

build_cairo() {
    fetch cairo
    local src="$work/src/cairo"
    settle_timestamps "$src"
    autotools_host "$src"
    # The float word order cannot be found by running a program when cross-compiling.
    (cd "$src" && ax_cv_c_float_words_bigendian=no emconfigure ./configure \
        --host=wasm32-unknown-emscripten --prefix="$STAGE" --enable-static --disable-shared \
        --enable-ft=yes --enable-fc=no --enable-png=no --enable-xlib=no --enable-xlib-xrender=no \
        --enable-xcb=no --enable-xlib-xcb=no --enable-xcb-shm=no --enable-gl=no \
        --enable-glesv2=no --enable-glesv3=no --enable-egl=no --enable-glx=no --enable-wgl=no \
        --enable-quartz=no --enable-win32=no --enable-script=no --enable-ps=no --enable-pdf=no \
        --enable-svg=no --enable-tee=no --enable-xml=no --enable-interpreter=no \
        --enable-trace=no --enable-symbol-lookup=no --enable-gobject=no --enable-valgrind=no \
        --enable-full-testing=no &&
        emmake make -C src -j "$jobs" && emmake make -C src install) >>"$log" 2>&1 ||
        fail cairo
}

build zlib
build giflib
build freetype
build libzip
build pixman
config_sub="$work/src/pixman/config.sub"
[ -f "$config_sub" ] || config_sub=""
if [ ! -f "$STAGE/.done-cairo" ] && [ -z "$config_sub" ]; then
    fetch pixman
    config_sub="$work/src/pixman/config.sub"
fi
build cairo

rm -f "$STAGE"/.done-*
mv "$STAGE" "$PREFIX"
rm -f "$PREFIX.lock"
echo "wasm_deps: installed in $PREFIX"
