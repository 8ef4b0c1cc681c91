#!/usr/bin/env bash
# Configures one Linux build folder with Ninja: bash scripts/configure.sh <folder> <cmake options>...
# A folder made before with another generator starts its configuration afresh (its files, the
# key pair among them, stay); CMake refuses to switch one otherwise.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
shift
if [[ -f "$build/CMakeCache.txt" ]] &&
    ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# Every Linux build links the plain-HTTP libcurl (scripts/linux-curl.sh), as the Windows one does.
curl_prefix="$(bash "$root/scripts/linux-curl.sh" | tail -n1)"
cmake -S "$root" -B "$build" -G Ninja -DVRX_CURL_PREFIX="$curl_prefix" "$@" >/dev/null
