#!/usr/bin/env bash
# Release archives, into dist/:
#   VRX-Launcher-<version>-windows-x64.zip   Launcher.exe and a short text for players
#   VRX-Launcher-<version>-linux-x64.tar.gz  the Linux build's Launcher.exe, its icon and text
#   vrx-publish-<version>-windows-x64.exe    the publisher's tool, on its own: not for players
#   vrx-publish-<version>-linux-x64          the same for Linux
# Builds what is missing first (scripts/build.sh, scripts/windows.sh --build).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dist="$root/dist"
version="$(sed -n 's/^project(VrxLauncher VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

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

python3 - "$stage/windows" "$dist/VRX-Launcher-$version-windows-x64.zip" <<'PY'
import os, sys, zipfile
folder, archive = sys.argv[1:3]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in sorted(os.listdir(folder)):
        z.write(os.path.join(folder, name), name)
PY
tar -C "$stage/linux" -czf "$dist/VRX-Launcher-$version-linux-x64.tar.gz" \
    --owner=0 --group=0 Launcher.exe Launcher.svg Readme.txt
x86_64-w64-mingw32-strip -o "$dist/vrx-publish-$version-windows-x64.exe" \
    "$root/build-windows/vrx-publish.exe"
strip -o "$dist/vrx-publish-$version-linux-x64" "$root/build/vrx-publish"
(cd "$dist" && sha256sum -- * >SHA256SUMS && ls -l)
