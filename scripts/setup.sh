#!/usr/bin/env bash
# Installs the Debian packages the launcher needs to build, test and run its demo.
# Quick and quiet when everything is already there.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev libsodium-dev libssl-dev libzstd-dev
    # The window's font configuration is read beside the start (src/ui).
    libfontconfig-dev
    python3 curl openssl
    # The tests rebuild published patches with the zstd command-line tool.
    zstd
    fonts-dejavu-core
    libcurl4-openssl-dev nginx
    xvfb xdg-utils x11-utils libxcb1-dev
    # The window's icon is an SVG (Qt's SVG icon engine); the metainfo is checked with
    # appstreamcli.
    libqt6svg6 appstream
    clang libclang-rt-14-dev
    exfatprogs exfat-fuse
    # The end-to-end benchmark's peers beside curl.
    aria2 wget
    # The patch benchmark's yardstick: zstd --patch-from makes and applies the same patch.
    zstd
    # The Windows build (scripts/windows.sh): the MinGW cross compiler, Qt's host tools, the
    # tools that unpack and build Debian's sources, and Wine to run the result; the programs'
    # icon is drawn from Launcher.svg (rsvg-convert) and packed (icotool, wrestool checks it).
    g++-mingw-w64-x86-64-posix lld qt6-base-dev-tools dpkg-dev ninja-build autoconf automake libtool
    wine wine64 file librsvg2-bin icoutils
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

# The libraries built from Debian's sources (scripts/linux-curl.sh, scripts/windows-deps.sh)
# need the deb-src indexes, which Debian 12 ships without.
src_list=/etc/apt/sources.list.d/vrx-deb-src.sources
need_update=
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src ' /etc/apt/sources.list; then
    cat >"$src_list" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    need_update=1
fi

if ((${#missing[@]} > 0)) || [[ -n "$need_update" ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    if ((${#missing[@]} > 0)); then
        echo "Installing: ${missing[*]}"
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
fi
