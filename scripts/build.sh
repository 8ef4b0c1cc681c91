#!/usr/bin/env bash
# Configures and builds everything (launcher, tools, tests, benchmark) into build/. Without a
# VRX_UPDATE_KEY of your own (environment), the build gets a key pair made for it
# (build/publisher.key, see scripts/devkey.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
key="${VRX_UPDATE_KEY:-$(bash "$root/scripts/devkey.sh" "$root/build")}"
bash "$root/scripts/configure.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVRX_UPDATE_KEY="$key"
cmake --build "$root/build" -j"$(nproc)" "$@"
