#!/usr/bin/env bash
# Release archives, into dist/:
#   VRX-Launcher-<version>-windows-x64.zip   Launcher.exe and a short text for players
#   VRX-Launcher-<version>-linux-x64.tar.gz  the Linux build's Launcher.exe, its icon and text
#   vrx-publish-<version>-windows-x64.exe    the publisher's tool, on its own: not for players
#   vrx-publish-<version>-linux-x64          the same for Linux
# Builds what is missing first (scripts/build.sh, scripts/windows.sh --build).
#
# Both launchers trust the publisher's public key, the one vrx-publish keygen printed:
#   VRX_UPDATE_KEY=<public key> bash scripts/package.sh
#   bash scripts/package.sh --key-file publisher.pub      (the key as keygen printed it)
# Without one it refuses: a launcher shipped with another key refuses every real release.
#   bash scripts/package.sh --demo-key
# makes archives for trying out that trust the throwaway key of build/publisher.key, named
# VRX-Launcher-<version>-demo-*.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dist="$root/dist"
version="$(sed -n 's/^project(VrxLauncher VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

usage() {
    echo "usage: [VRX_UPDATE_KEY=<public key>] bash scripts/package.sh" \
        "[--key-file FILE | --demo-key]" >&2
    exit 2
}

key_file=""
demo=0
while [[ $# -gt 0 ]]; do
    case "$1" in
    --key-file)
        [[ $# -ge 2 ]] || usage
        key_file="$2"
        shift 2
        ;;
    --key-file=*)
        key_file="${1#--key-file=}"
        shift
        ;;
    --demo-key)
        demo=1
        shift
        ;;
    *) usage ;;
    esac
done

key="${VRX_UPDATE_KEY:-}"
if [[ -n "$key_file" ]]; then
    if [[ -n "$key" ]]; then
        echo "package.sh: VRX_UPDATE_KEY and --key-file both given: give the key once" >&2
        exit 2
    fi
    if [[ ! -f "$key_file" || ! -r "$key_file" ]]; then
        echo "package.sh: cannot read the key file $key_file" >&2
        exit 2
    fi
    key="$(tr -d ' \t\r\n' <"$key_file")"
fi
if [[ $demo == 1 && -n "$key" ]]; then
    echo "package.sh: --demo-key and a publisher's key both given: choose one" >&2
    exit 2
fi
if [[ $demo == 1 ]]; then
    key="$(bash "$root/scripts/devkey.sh" "$root/build")"
fi
key="$(printf '%s' "$key" | tr -d ' \t\r\n')"
if [[ -z "$key" ]]; then
    echo "package.sh: no update key: give the publisher's public key (vrx-publish keygen prints" \
        "it) as VRX_UPDATE_KEY=<key> or --key-file FILE, or pass --demo-key for archives" \
        "that trust a throwaway key" >&2
    exit 2
fi
# An ed25519 public key is 32 bytes: 44 characters of base64, the last one "=".
if [[ ! "$key" =~ ^[A-Za-z0-9+/]{43}=$ ]]; then
    echo "package.sh: '$key' is not a public key as vrx-publish keygen prints it" >&2
    exit 2
fi
# The id vrx-publish and the launcher name a key by: the first 8 bytes of its SHA-256.
key_id="$(printf '%s' "$key" | base64 -d | sha256sum | cut -c1-16)"
name="VRX-Launcher-$version"
if [[ $demo == 1 ]]; then
    name="$name-demo"
    {
        echo "=================================================================================="
        echo "DEMO BUILD: these archives trust a throwaway key (id $key_id), whose secret key"
        echo "is $root/build/publisher.key. Players who install them take only updates signed"
        echo "with that key. Do not ship them: package with the publisher's key instead."
        echo "=================================================================================="
    } >&2
fi

export VRX_UPDATE_KEY="$key"
bash "$root/scripts/build.sh" --target Launcher vrx-publish >/dev/null
bash "$root/scripts/windows.sh" --build >/dev/null

rm -rf "$dist" && mkdir -p "$dist"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

# Symbols are of no use to players and make the self-update's download larger.
mkdir -p "$stage/windows" "$stage/linux"
x86_64-w64-mingw32-strip -o "$stage/windows/Launcher.exe" "$root/build-windows/Launcher.exe"
cp "$root/packaging/windows/Readme.txt" "$stage/windows/Readme.txt"
strip -o "$stage/linux/Launcher.exe" "$root/build/Launcher.exe"
cp "$root/packaging/Launcher.svg" "$root/packaging/linux/Readme.txt" "$stage/linux/"

# What goes out must hold the key asked for, whatever the build folders held before.
for launcher in "$stage/windows/Launcher.exe" "$stage/linux/Launcher.exe"; do
    if ! grep -aqF -- "$key" "$launcher"; then
        echo "package.sh: $launcher does not hold the key $key_id; nothing was packaged" >&2
        exit 1
    fi
done

python3 - "$stage/windows" "$dist/$name-windows-x64.zip" <<'PY'
import os, sys, zipfile
folder, archive = sys.argv[1:3]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in sorted(os.listdir(folder)):
        z.write(os.path.join(folder, name), name)
PY
tar -C "$stage/linux" -czf "$dist/$name-linux-x64.tar.gz" \
    --owner=0 --group=0 Launcher.exe Launcher.svg Readme.txt
x86_64-w64-mingw32-strip -o "$dist/vrx-publish-$version-windows-x64.exe" \
    "$root/build-windows/vrx-publish.exe"
strip -o "$dist/vrx-publish-$version-linux-x64" "$root/build/vrx-publish"
(cd "$dist" && sha256sum -- * >SHA256SUMS && ls -l)
echo "Both launchers trust the update key $key"
echo "Key id (fingerprint): $key_id; vrx-publish check names the signing key by it"
if [[ $demo == 1 ]]; then
    echo "DEMO BUILD: the archives trust the throwaway key $key_id; do not ship them" >&2
fi
