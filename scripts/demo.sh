#!/usr/bin/env bash
# Builds the launcher and runs it on a demo installation against a local update server.
# The first run applies the demo update; run it again to see "Updates not found." and the
# autostarted stand-in game. "--reset" lays the demo installation out afresh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="$root/demo-run"

bash "$root/scripts/build.sh" --target Launcher

if [[ "${1:-}" == "--reset" ]]; then
    rm -rf "$demo"
    shift
fi
if [[ ! -d "$demo" ]]; then
    echo "Laying out a demo installation in $demo"
    cp -a "$root/demo/install" "$demo"
fi
cp "$root/build/Launcher.exe" "$demo/Launcher.exe"
rm -f "$demo/game-started.txt"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 -m http.server --bind 127.0.0.1 "$port" --directory "$root/demo/server" >"$demo/server.log" 2>&1 &
server=$!
launcher=""
cleanup() {
    [[ -n "$launcher" ]] && kill "$launcher" 2>/dev/null || true
    kill "$server" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

# Point the launcher at the local server; port 1 stands for an unreachable fallback host.
python3 - "$demo/basevrx/vrxsetup.ini" "127.0.0.1:$port" <<'PY'
import re, sys
path, host = sys.argv[1], sys.argv[2]
try:
    text = open(path, newline="").read()
except FileNotFoundError:
    text = ""
lines = [l for l in text.splitlines() if not re.match(r"(?i)\s*(PrimaryHost|FallbackHost)\s*=", l)]
if not any(l.strip().lower() == "[launcher]" for l in lines):
    lines.append("[LAUNCHER]")
at = next(i for i, l in enumerate(lines) if l.strip().lower() == "[launcher]") + 1
lines[at:at] = [f"PrimaryHost={host}", "FallbackHost=127.0.0.1:1"]
open(path, "w", newline="").write("\r\n".join(lines) + "\r\n")
PY

echo "Update server: http://127.0.0.1:$port/files/update/vrxupdate.xml"
echo "--- launcher output ---"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$demo/Launcher.exe" "$@" 2>"$demo/launcher.err" &
launcher=$!

# The launcher ends by itself when it starts the game. After an update it waits for the
# player instead; with nobody at the window the demo closes it a few seconds later.
waited=0
while kill -0 "$launcher" 2>/dev/null && ((waited < 100)); do
    sleep 0.1
    waited=$((waited + 1))
done
if kill -0 "$launcher" 2>/dev/null; then
    kill "$launcher" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
    echo "--- the launcher is waiting for the player; the demo closed it ---"
    echo "Run the command again: the installation is now up to date, so it autostarts the game."
else
    wait "$launcher" 2>/dev/null || true
    echo "--- the launcher has ended ---"
fi
launcher=""
if [[ -f "$demo/game-started.txt" ]]; then
    echo "The stand-in game was started:"
    sed 's/^/  /' "$demo/game-started.txt"
fi
echo "Installation: $demo"
