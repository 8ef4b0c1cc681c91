#!/usr/bin/env bash
# Builds the tests that start threads of their own with ThreadSanitizer into build-tsan/ and
# runs them there; any report fails the run. The threads are the digest's second core
# (ParallelSha256), the section sync (WaitKeepingEventsFlowing) and the sync a large section
# starts while it downloads (EarlySync).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="$root/build-tsan"
key="$(bash "$root/scripts/devkey.sh" "$build")"
tests=(test_digest test_download_trust test_updateactions test_updatepass)
bash "$root/scripts/configure.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVRX_UPDATE_KEY="$key" -DVRX_TSAN=ON -DVRX_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target "${tests[@]}" Launcher LauncherUnsigned vrx-publish \
    vrx_fault_shim
cd "$build"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 900 -R "$pattern"
