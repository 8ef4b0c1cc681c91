#!/usr/bin/env bash
# Runs one cross-built Qt test under Wine and prints what it reported. A statically linked Qt
# test under Wine writes nothing a pipe receives, so ctest would keep no word of a failed case:
# the test writes its log to a file of its own, which is printed whatever the outcome.
set -uo pipefail
program="$1"
shift
log="$(mktemp "${TMPDIR:-/tmp}/vrx-wine-test.XXXXXX")"
trap 'rm -f "$log"' EXIT
"$(dirname "$0")/wine-run.sh" "$program" "$@" -o "Z:${log//\//\\},txt"
status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
    echo "wine-test: $(basename "$program") ended with status $status"
fi
exit "$status"
