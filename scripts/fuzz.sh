#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# in build-asan/, the build the sanitizer suite uses too (scripts/asan-build.sh), and runs each
# for the given number of seconds (default 60). A finding stops the script with the fuzzer's
# report and leaves the crashing input in build-asan/findings/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$(bash "$root/scripts/asan-build.sh" --target fuzz_all | tail -n1)"
mkdir -p "$build/findings"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for target in inifile configfixups commandline manifest signature; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "fuzz_$target: $seconds s"
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
        "$corpus" "$root/fuzz/seeds/$target" 2>"$build/fuzz_$target.log" || {
        tail -n 60 "$build/fuzz_$target.log"
        echo "fuzz_$target found a problem; the input is in $build/findings/" >&2
        exit 1
    }
    grep -E "^stat::(number_of_executed_units|new_units_added)" "$build/fuzz_$target.log" || true
done
