#!/usr/bin/env bash
# Builds the launcher and runs it on a demo installation against a local update server.
# The update is published the way a publisher would: vrx-publish compares the old and the new
# game (demo/game-old, demo/game-new), signs the result with a key made for the demo, and the
# installation is configured with that key. The first run applies the signed update; run it
# again to see "Updates not found." and the autostarted stand-in game. "--reset" lays
# everything out afresh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
run="$root/demo-run"
demo="$run/game"
tree="$run/server"

echo "Building the launcher and the publisher's tool..."
if ! bash "$root/scripts/build.sh" --target Launcher vrx-publish >"$root/build-demo.log" 2>&1; then
    cat "$root/build-demo.log"
    exit 1
fi
publish="$root/build/vrx-publish"

if [[ "${1:-}" == "--reset" ]]; then
    rm -rf "$run"
    shift
fi
if [[ ! -d "$tree" ]]; then
    echo "Publishing the demo update into $tree"
    mkdir -p "$run"
    cp -a "$root/demo/server-base" "$tree"
    rm -f "$run/publisher.key"
    "$publish" keygen "$run/publisher.key" >"$run/publisher.pub"
    "$publish" release "$root/demo/game-old" "$root/demo/game-new" --into "$tree" \
        --key "$run/publisher.key" --expires 30
    "$publish" check "$tree" --key "$(cat "$run/publisher.pub")"
fi
if [[ ! -d "$demo" ]]; then
    echo "Laying out a demo installation in $demo"
    cp -a "$root/demo/game-old" "$demo"
fi
cp "$root/build/Launcher.exe" "$demo/Launcher.exe"
# The menu entries the launcher writes name the icon beside it.
cp "$root/packaging/Launcher.svg" "$demo/Launcher.svg"
rm -f "$demo/game-started.txt"
# The launcher registers itself as the handler of vrx:// links at every start; the demo's
# installation is not meant to take the desktop's links over.
export XDG_DATA_HOME="$run/desktop/data" XDG_CONFIG_HOME="$run/desktop/config"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 -m http.server --bind 127.0.0.1 "$port" --directory "$tree" >"$run/server.log" 2>&1 &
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

# Point the launcher at the local server and give it the publisher's key. The fallback host is
# a port that was free a moment ago: an update host that does not answer.
dead="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 - "$demo/basevrx/vrxsetup.ini" "127.0.0.1:$port" "127.0.0.1:$dead" "$(cat "$run/publisher.pub")" <<'PY'
import re, sys
path, host, fallback, key = sys.argv[1:5]
try:
    text = open(path, newline="").read()
except FileNotFoundError:
    text = ""
lines = [l for l in text.splitlines()
         if not re.match(r"(?i)\s*(PrimaryHost|FallbackHost|UpdateKey)\s*=", l)]
if not any(l.strip().lower() == "[launcher]" for l in lines):
    lines.append("[LAUNCHER]")
at = next(i for i, l in enumerate(lines) if l.strip().lower() == "[launcher]") + 1
lines[at:at] = [f"PrimaryHost={host}", f"FallbackHost={fallback}", f"UpdateKey={key}"]
open(path, "w", newline="").write("\r\n".join(lines) + "\r\n")
PY

echo "Update server: http://127.0.0.1:$port/files/update/vrxupdate.xml (signed)"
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
echo "Update server tree: $tree"
