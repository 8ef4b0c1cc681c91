#!/usr/bin/env bash
# Builds the project and runs every test once for each documented configuration, each in a
# build folder of its own (build-config-<name>/):
#
#   key        a publisher's build: the key comes from outside (VRX_UPDATE_KEY, as
#              VRX_UPDATE_KEY=<key> bash scripts/build.sh makes it), not made by the build;
#              a key of the environment's VRX_UPDATE_KEY when set, otherwise a fresh one
#   unsigned   a build for update servers that do not sign: -DVRX_ALLOW_UNSIGNED=ON, no key
#   default    as scripts/build.sh makes build/, with a key made for the build
#
#   bash scripts/configs.sh              key and unsigned (scripts/test.sh runs the default)
#   bash scripts/configs.sh default key unsigned
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
configs=("$@")
[[ ${#configs[@]} -gt 0 ]] || configs=(key unsigned)
bash "$root/scripts/setup.sh"

for config in "${configs[@]}"; do
    build="$root/build-config-$config"
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    case "$config" in
    default)
        options+=(-DVRX_UPDATE_KEY="$(bash "$root/scripts/devkey.sh" "$build")")
        ;;
    key)
        # Kept outside the build's own folder, as a publisher keeps the secret key.
        key="${VRX_UPDATE_KEY:-$(bash "$root/scripts/devkey.sh" "$build-publisher")}"
        options+=(-DVRX_UPDATE_KEY="$key")
        ;;
    unsigned)
        options+=(-DVRX_UPDATE_KEY= -DVRX_ALLOW_UNSIGNED=ON)
        ;;
    *)
        echo "configs.sh: unknown configuration '$config' (default, key, unsigned)" >&2
        exit 2
        ;;
    esac
    echo "== $config: $build"
    bash "$root/scripts/configure.sh" "$build" "${options[@]}"
    cmake --build "$build" -j"$(nproc)" >/dev/null
    (cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2)
done
