#!/usr/bin/env bash
# Builds the project and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, build-asan/, shared with the fuzz targets: scripts/asan-build.sh) and runs every test
# there; any report fails the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(bash "$root/scripts/asan-build.sh" | tail -n1)"
cd "$build"
# Leaks at exit belong to the toolkit's lifetime, not to a run; the fault-injection library is
# preloaded ahead of the sanitizer's runtime on purpose.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 900
