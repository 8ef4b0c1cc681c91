#!/usr/bin/env bash
# The one clang build with AddressSanitizer and UndefinedBehaviorSanitizer, build-asan/, that
# both the sanitizer suite (scripts/sanitizers.sh) and the fuzz targets (scripts/fuzz.sh) use:
# the fuzz targets need clang and the whole project instrumented for coverage, and the suite
# runs as well with it, so the project is compiled once for both.
#   bash scripts/asan-build.sh [cmake --build options]...    prints the folder as its last line
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="$root/build-asan"
key="$(bash "$root/scripts/devkey.sh" "$build")"
bash "$root/scripts/configure.sh" "$build" -DVRX_UPDATE_KEY="$key" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVRX_FUZZ=ON \
    -DVRX_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" "$@" >&2
echo "$build"
