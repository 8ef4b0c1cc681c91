#!/usr/bin/env bash
# Builds the launcher and runs it on a demo installation against a local update server.
# The first run applies the demo update; run it again to see "Updates not found." and the
# autostarted stand-in game. "--reset" lays the demo installation out afresh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="$root/demo-run"

echo "Building the launcher..."
if ! bash "$root/scripts/build.sh" --target Launcher >"$root/build-demo.log" 2>&1; then
    cat "$root/build-demo.log"
    exit 1
fi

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
# At a desktop the window shows and waits for the player; without a display the launcher
# draws off screen and the demo stands in for the player.
shown=0
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != "offscreen" ]]; then
    shown=1
    echo "(The launcher's window is open: press \"Start VRX\" or close it to end the demo.)"
else
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
# Without arguments the demo starts the launcher as a clicked server link would.
if (($# == 0)); then
    set -- +connect vrx://127.0.0.1:27960/
fi
echo "Launcher.exe $*"
"$demo/Launcher.exe" "$@" >"$demo/launcher.out" 2>"$demo/launcher.err" &
launcher=$!
tail -n +1 -f --pid="$launcher" "$demo/launcher.out" &
follower=$!

# The launcher ends by itself when it starts the game. After an update it waits for the
# player instead; with nobody at the window the demo closes it once it has gone quiet.
quiet=0
last_size=-1
while kill -0 "$launcher" 2>/dev/null && ((shown || quiet < 30)); do
    sleep 0.1
    size=$(stat -c %s "$demo/launcher.out")
    if ((size == last_size)); then quiet=$((quiet + 1)); else quiet=0; last_size=$size; fi
done
if kill -0 "$launcher" 2>/dev/null; then
    kill "$launcher" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
    wait "$follower" 2>/dev/null || true
    echo "--- the launcher is waiting for the player; the demo closed it ---"
    echo "Run the command again: the installation is now up to date, so it autostarts the game."
else
    wait "$launcher" 2>/dev/null || true
    wait "$follower" 2>/dev/null || true
    echo "--- the launcher has ended ---"
fi
launcher=""
if [[ -f "$demo/game-started.txt" ]]; then
    echo "The stand-in game was started:"
    sed 's/^/  /' "$demo/game-started.txt"
fi
echo "Installation: $demo"
