#!/usr/bin/env bash
# Builds the libcurl the Linux launcher links: plain HTTP only and static, from Debian's own
# source package, with the options the Windows build's libcurl has. The system's libcurl brings
# some thirty libraries of its own (TLS twice over, LDAP, Kerberos, SSH, IDN, HTTP/2 and more)
# that the launcher never uses, and loading them is paid by every start of the launcher. The
# Windows launcher's libcurl has none of them either, so the suite on Linux runs the same HTTP
# stack as the launcher players get.
#
# The library lives outside the work tree, keyed on this script's content, so a second run (or
# a CI run on the same machine) finds it and returns at once. Runs started together take turns
# on a lock: the second waits for the first and then uses its build. Needs the packages and
# source indexes scripts/setup.sh installs.
#
# Prints the prefix (lib/libcurl.a, include/curl/) as its last line of output.
set -euo pipefail

script_path="$(readlink -f "${BASH_SOURCE[0]}")"
cache_root="${VRX_LINUX_CACHE:-/var/cache/vrx-linux}"
key="$(sha256sum "$script_path" | cut -c1-16)"
root="$cache_root/curl-$key"
prefix="$root/prefix"

if [[ -f "$root/complete" ]]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/curl-$key.lock"
if ! flock -n 9; then
    echo "== waiting for another build of the plain-HTTP libcurl ($(date +%T))" >&2
    flock 9
fi
if [[ -f "$root/complete" ]]; then
    echo "$prefix"
    exit 0
fi

echo "== plain-HTTP libcurl ($(date +%T))" >&2
rm -rf "$root"
mkdir -p "$root/src"
# Unpacked with Debian's patches applied, in a folder of its own.
(cd "$root/src" && { apt-get source -qq curl >&2 2>/dev/null || apt-get source curl >&2; })
src="$(find "$root/src" -maxdepth 1 -type d -name 'curl-[0-9]*' | head -n1)"
if [[ -z "$src" ]]; then
    echo "linux-curl.sh: apt-get source curl gave no source tree" >&2
    exit 1
fi
cmake -S "$src" -B "$root/build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_ENABLE_SSL=OFF -DCURL_USE_OPENSSL=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_GSSAPI=OFF -DCURL_DISABLE_LDAP=ON \
    -DENABLE_MANUAL=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none >"$root/configure.log" 2>&1 || {
    tail -n 40 "$root/configure.log" >&2
    exit 1
}
cmake --build "$root/build" -j"${VRX_LINUX_JOBS:-$(nproc)}" >"$root/build.log" 2>&1 || {
    tail -n 40 "$root/build.log" >&2
    exit 1
}
cmake --install "$root/build" >/dev/null
rm -rf "$root/build" "$root/src"
touch "$root/complete"
echo "== plain-HTTP libcurl installed ($(date +%T))" >&2
echo "$prefix"
