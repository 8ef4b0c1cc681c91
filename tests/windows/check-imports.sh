#!/usr/bin/env bash
# Fails when a Windows program imports a DLL that does not ship with Windows: a player's game
# folder holds the launcher as one file, with nothing beside it.
set -euo pipefail
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|ws2_32|crypt32|bcrypt|ntdll|imm32|winmm|version|uxtheme|dwmapi|shlwapi|setupapi|netapi32|userenv|wtsapi32|iphlpapi|dnsapi|secur32|mpr|winspool\.drv|msvcrt|d3d9|d3d11|dxgi|dwrite|d2d1|authz|shcore|winhttp|ncrypt|api-ms-win-.*)\.dll$'
status=0
for program in "$@"; do
    imports="$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | sort -u)"
    echo "$(basename "$program") imports: $(echo $imports)"
    while read -r dll; do
        if ! echo "${dll,,}" | grep -Eq "$system_dlls"; then
            echo "error: $(basename "$program") needs $dll, which Windows does not ship" >&2
            status=1
        fi
    done <<<"$imports"
done
exit $status
