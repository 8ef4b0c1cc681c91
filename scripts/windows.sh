#!/usr/bin/env bash
# The Windows build, cross-compiled here: build-windows/Launcher.exe and
# build-windows/vrx-publish.exe, each one self-contained file, then every test under Wine and
# the end-to-end runs against a loopback server on this side.
#
#   bash scripts/windows.sh             build, test suite under Wine, end-to-end runs
#   bash scripts/windows.sh --build     Launcher.exe and vrx-publish.exe only
#   bash scripts/windows.sh --build-all  the two programs and the tests, nothing run
#   bash scripts/windows.sh --suite     build and test suite, no end-to-end runs
#   bash scripts/windows.sh --end-to-end   the end-to-end runs of a finished build
#
# The end-to-end runs build the Linux launcher into build/ for their comparison; --suite
# touches nothing outside build-windows/, so it can run beside scripts/test.sh.
#
# The first run builds the static MinGW prefix (Qt, libcurl, libsodium, OpenSSL) from Debian's
# source packages (scripts/windows-deps.sh): about half an hour on two cores. It is kept in
# /var/cache/vrx-windows, keyed on that script, so later runs skip it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-windows"
mode="${1:-all}"
started=$SECONDS

step() { echo "== $* ($((SECONDS - started)) s)"; }

end_to_end() {
    step "end-to-end under Wine, beside the Linux build"
    bash "$root/scripts/build.sh" --target Launcher vrx-publish >"$build/linux-build.log" 2>&1 || {
        cat "$build/linux-build.log"
        exit 1
    }
    python3 "$root/tests/windows/end_to_end.py" "$build" "$root/build"
    step "done"
}

export VRX_WINEPREFIX="$build/wineprefix"
if [[ "$mode" == "--end-to-end" ]]; then
    end_to_end
    exit 0
fi

step "dependencies"
bash "$root/scripts/setup.sh"
prefix="$(bash "$root/scripts/windows-deps.sh" | tail -n1)"
step "dependencies ready in $prefix"

step "configure"
mkdir -p "$build"
configure=(-S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DVRX_WINDOWS_PREFIX="$prefix")
# A build made here trusts a key made here (the tests make their own); a publisher's build
# passes the real one: VRX_UPDATE_KEY=<public key> bash scripts/windows.sh
if [[ -n "${VRX_UPDATE_KEY:-}" ]]; then
    configure+=(-DVRX_UPDATE_KEY="$VRX_UPDATE_KEY")
elif [[ -f "$root/scripts/devkey.sh" ]]; then
    configure+=(-DVRX_UPDATE_KEY="$(bash "$root/scripts/devkey.sh" "$build/devkey" | tail -n1)")
fi
cmake "${configure[@]}" >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log"
    exit 1
}
step "build"
if [[ "$mode" == "--build" ]]; then
    cmake --build "$build" -j"$(nproc)" --target Launcher vrx-publish
else
    cmake --build "$build" -j"$(nproc)"
fi

file "$build/Launcher.exe" "$build/vrx-publish.exe"
# Every DLL the launcher imports must ship with Windows; icon, version and manifest are in.
bash "$root/tests/windows/check-imports.sh" "$build/Launcher.exe" "$build/vrx-publish.exe"
bash "$root/tests/windows/check-resources.sh" "$build/Launcher.exe" "$build/vrx-publish.exe"
[[ "$mode" == "--build" || "$mode" == "--build-all" ]] && exit 0

step "Wine prefix"
prefix_log="$build/wineprefix.log"
: >"$prefix_log"
# Says what Wine printed before a step of the prefix fails: it is quiet while all goes well.
prefix_failed() {
    echo "== the Wine prefix could not be made ready ($1); what Wine printed:" >&2
    cat "$prefix_log" >&2
    exit 1
}
# A fresh prefix is made and its services started here, once, rather than by the first test.
WINEPREFIX="$VRX_WINEPREFIX" WINEDEBUG=-all wineboot -i >>"$prefix_log" 2>&1 ||
    echo "wineboot -i ended with status $?" >>"$prefix_log"
WINEPREFIX="$VRX_WINEPREFIX" wineserver -w >>"$prefix_log" 2>&1 || true
# Wine does not hand QT_* variables from this side to its programs, so without this the
# launchers the tests start would open real windows and wait on their message boxes. A prefix
# still settling after its first boot may refuse the first write: it is tried once more.
offscreen_setting() {
    WINEPREFIX="$VRX_WINEPREFIX" WINEDEBUG=-all wine reg add 'HKCU\Environment' \
        /v QT_QPA_PLATFORM /d offscreen /f >>"$prefix_log" 2>&1
}
if ! offscreen_setting; then
    WINEPREFIX="$VRX_WINEPREFIX" wineserver -w >>"$prefix_log" 2>&1 || true
    offscreen_setting || prefix_failed "the offscreen setting was not written"
fi
WINEPREFIX="$VRX_WINEPREFIX" wineserver -w >>"$prefix_log" 2>&1 || true
WINEPREFIX="$VRX_WINEPREFIX" WINEDEBUG=-all wine reg query 'HKCU\Environment' \
    /v QT_QPA_PLATFORM >>"$prefix_log" 2>&1 || prefix_failed "the offscreen setting does not read back"
WINEPREFIX="$VRX_WINEPREFIX" wineserver -w >>"$prefix_log" 2>&1 || true

step "test suite under Wine"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")

[[ "$mode" == "--suite" ]] && exit 0
end_to_end
