#!/usr/bin/env bash
# Fails when a Windows program lacks the resources a player's Explorer and the system read: the
# icon, the version, and an application manifest that keeps the program at the player's own
# rights, on Windows 10 and 11, aware of long paths and of each monitor's scale.
set -euo pipefail
status=0
fail() {
    echo "error: $1" >&2
    status=1
}
for program in "$@"; do
    name="$(basename "$program")"
    # The section as the linker wrote it, then its entries as wrestool reads them.
    headers="$(x86_64-w64-mingw32-objdump -p "$program")"
    grep -Eq '^Entry 2 [0-9a-f]+ 0*[1-9a-f][0-9a-f]* Resource Directory' <<<"$headers" ||
        fail "$name has no resource directory"
    listing="$(wrestool -l "$program")"
    for kind in icon group_icon version; do
        grep -q "\[type=$kind " <<<"$listing" || fail "$name carries no $kind resource"
    done
    manifest="$(wrestool -x --raw --type=24 --name=1 "$program" | tr -d '\r')"
    for needed in 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
        '>true</longPathAware>' '>PerMonitorV2</dpiAwareness>'; do
        grep -qF "$needed" <<<"$manifest" || fail "$name's manifest lacks $needed"
    done
    python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parseString(sys.stdin.buffer.read())' \
        <<<"$manifest" || fail "$name's manifest is not well-formed XML"
    version="$(wrestool -x --raw --type=16 "$program" | python3 -c '
import sys
text = sys.stdin.buffer.read().decode("utf-16-le", "replace")
at = text.find("FileVersion\0")
print(text[at + 11:].lstrip("\0").split("\0")[0] if at >= 0 else "")')"
    [[ -n "$version" ]] || fail "$name's version resource names no FileVersion"
    echo "$name resources: $(grep -c '\[type=icon ' <<<"$listing") icons, version $version," \
        "manifest"
done
exit $status
