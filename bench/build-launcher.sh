#!/usr/bin/env bash
# Builds the launcher of any commit for the end-to-end benchmark's before and after columns:
#   bash bench/build-launcher.sh COMMIT [FOLDER]
# The commit is checked out in a git worktree of its own (FOLDER/src, detached) and built in
# FOLDER/build as e2e_bench runs it: for servers that do not sign, RelWithDebInfo, without the
# tests. FOLDER defaults to build-before/<short commit> in this checkout. Prints the path of
# the Launcher.exe last, for --launcher-before (or --launcher, to build both sides alike).
# JOBS (default 6) sets the build's parallelism.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if (($# < 1 || $# > 2)); then
    echo "usage: bash bench/build-launcher.sh COMMIT [FOLDER]" >&2
    exit 2
fi
commit="$(git -C "$root" rev-parse --verify "$1^{commit}")"
folder="${2:-$root/build-before/${commit:0:10}}"
mkdir -p "$folder"
folder="$(cd "$folder" && pwd)"
if [[ -d "$folder/src" ]]; then
    git -C "$folder/src" checkout -q --detach "$commit"
else
    git -C "$root" worktree add -q --detach "$folder/src" "$commit"
fi
# Linked as this checkout's builds are; a commit from before the plain-HTTP libcurl ignores it.
curl_prefix="$(bash "$root/scripts/linux-curl.sh" | tail -n1)"
cmake -S "$folder/src" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVRX_CURL_PREFIX="$curl_prefix" \
    -DVRX_ALLOW_UNSIGNED=ON -DVRX_UPDATE_KEY= -DVRX_BUILD_TESTS=OFF -DVRX_BUILD_BENCH=OFF \
    >/dev/null
cmake --build "$folder/build" -j"${JOBS:-6}" --target Launcher >&2
echo "$folder/build/Launcher.exe"
