#!/usr/bin/env bash
# Builds the static MinGW prefix the Windows launcher links against: Qt (Core, Gui, Widgets,
# Network, Test; windows and offscreen platform plugins), libcurl (plain HTTP), libsodium,
# OpenSSL's libcrypto and libzstd, all from Debian's own source packages.
#
# The prefix lives outside the work tree, keyed on this script's content, so a second run (or a
# CI run on the same machine) finds it and returns in seconds. Each library leaves a stamp when
# it is installed, so an interrupted run picks up where it stopped. Runs started together take
# turns on a lock in the cache folder: the second waits for the first and then uses its prefix.
#
# Qt is built for size and without the widgets and services nothing here links (dialogs, views,
# style sheets, its own HTTP stack): two executables that each carry all of it.
#
# Prints the prefix's path as its last line of output.
set -euo pipefail

script_path="$(readlink -f "${BASH_SOURCE[0]}")"
cache_root="${VRX_WINDOWS_CACHE:-/var/cache/vrx-windows}"
key="$(sha256sum "$script_path" | cut -c1-16)"
root="$cache_root/$key"
prefix="$root/prefix"
jobs="${VRX_WINDOWS_JOBS:-$(nproc)}"
triple=x86_64-w64-mingw32

if [[ -f "$root/complete" ]]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/$key.lock"
if ! flock -n 9; then
    echo "== waiting for another build of this prefix ($(date +%T))" >&2
    flock 9
fi
if [[ -f "$root/complete" ]]; then
    echo "$prefix"
    exit 0
fi

packages=(
    g++-mingw-w64-x86-64-posix wine wine64 qt6-base-dev qt6-base-dev-tools dpkg-dev
    cmake ninja-build make perl python3 pkg-config xz-utils autoconf automake libtool
)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
# apt-get source reads the deb-src indexes; Debian 12 ships without them.
src_list=/etc/apt/sources.list.d/vrx-deb-src.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src ' /etc/apt/sources.list; then
    cat >"$src_list" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    need_update=1
fi
if ((${#missing[@]} > 0)) || [[ -n "${need_update:-}" ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    if ((${#missing[@]} > 0)); then
        echo "Installing: ${missing[*]}" >&2
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
fi

mkdir -p "$root/src" "$root/build" "$prefix"
cd "$root/src"

# One Debian source package, unpacked with its patches applied; prints its folder. It is
# unpacked in a folder of its own that is named only once the unpacking is through, so an
# interrupted run never builds from half a source tree.
fetch() {
    local package="$1" dir
    if [[ ! -d "$package.unpacked" ]]; then
        rm -rf "$package.partial" && mkdir "$package.partial"
        (cd "$package.partial" && { apt-get source -qq "$package" >&2 2>/dev/null ||
            apt-get source "$package" >&2; })
        mv "$package.partial" "$package.unpacked"
    fi
    dir="$(find "$package.unpacked" -maxdepth 1 -type d -name "$package-[0-9]*" | head -n1)"
    readlink -f "$dir"
}

# The cross toolchain for the libraries' own CMake builds.
toolchain="$root/toolchain.cmake"
cat >"$toolchain" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

stamp() { [[ -f "$root/$1.done" ]]; }
done_with() { touch "$root/$1.done"; echo "== $1 installed ($(date +%T))" >&2; }

if ! stamp openssl; then
    echo "== openssl ($(date +%T))" >&2
    src="$(fetch openssl)"
    rm -rf "$root/build/openssl" && cp -a "$src" "$root/build/openssl"
    cd "$root/build/openssl"
    ./Configure mingw64 no-shared no-tests no-module no-engine no-dso \
        --cross-compile-prefix=$triple- --prefix="$prefix" --libdir=lib >/dev/null
    make -j"$jobs" build_libs >/dev/null
    make install_dev >/dev/null
    cd "$root/src"
    done_with openssl
fi

if ! stamp libsodium; then
    echo "== libsodium ($(date +%T))" >&2
    src="$(fetch libsodium)"
    # Debian's source comes without the generated configure script.
    [[ -x "$src/configure" ]] || (cd "$src" && autoreconf -fi >/dev/null 2>&1)
    rm -rf "$root/build/libsodium" && mkdir -p "$root/build/libsodium"
    cd "$root/build/libsodium"
    "$src/configure" --host=$triple --prefix="$prefix" --disable-shared --enable-static \
        --disable-dependency-tracking CC=$triple-gcc-posix >/dev/null
    make -j"$jobs" >/dev/null
    make install >/dev/null
    cd "$root/src"
    done_with libsodium
fi

if ! stamp curl; then
    echo "== curl ($(date +%T))" >&2
    src="$(fetch curl)"
    cmake -S "$src" -B "$root/build/curl" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
        -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_ENABLE_SSL=OFF -DCURL_USE_OPENSSL=OFF \
        -DCURL_USE_SCHANNEL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
        -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF \
        -DCURL_USE_LIBPSL=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
        -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none >/dev/null
    cmake --build "$root/build/curl" -j"$jobs" >/dev/null
    cmake --install "$root/build/curl" >/dev/null
    done_with curl
fi

if ! stamp zstd; then
    echo "== zstd ($(date +%T))" >&2
    src="$(fetch libzstd)"
    cmake -S "$src/build/cmake" -B "$root/build/zstd" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
        -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_CONTRIB=OFF \
        -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF >/dev/null
    cmake --build "$root/build/zstd" -j"$jobs" >/dev/null
    cmake --install "$root/build/zstd" >/dev/null
    done_with zstd
fi

if ! stamp qtbase; then
    echo "== qtbase ($(date +%T))" >&2
    src="$(fetch qt6-base)"
    # Debian's host tools (moc, rcc, uic) are the same release as this source.
    cmake -S "$src" -B "$root/build/qtbase" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
        -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
        -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF \
        -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF \
        -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF \
        -DFEATURE_textmarkdownwriter=OFF \
        -DFEATURE_openssl=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_sql_sqlite=OFF -DFEATURE_icu=OFF \
        -DFEATURE_graphicsview=OFF -DFEATURE_filedialog=OFF -DFEATURE_colordialog=OFF \
        -DFEATURE_fontdialog=OFF -DFEATURE_wizard=OFF -DFEATURE_mdiarea=OFF \
        -DFEATURE_calendarwidget=OFF -DFEATURE_undocommand=OFF -DFEATURE_pdf=OFF \
        -DFEATURE_style_stylesheet=OFF -DFEATURE_networkaccessmanager=OFF \
        -DFEATURE_sessionmanager=OFF -DFEATURE_systemtrayicon=OFF -DFEATURE_dockwidget=OFF \
        -DFEATURE_fscompleter=OFF >"$root/build/qtbase-configure.log"
    cmake --build "$root/build/qtbase" -j"$jobs" >"$root/build/qtbase-build.log"
    cmake --install "$root/build/qtbase" >/dev/null
    done_with qtbase
fi

touch "$root/complete"
echo "$prefix"
