#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, headless, in a Wine prefix of the build's own
# (VRX_WINEPREFIX, default ~/.wine), so the registry keys the launcher writes for its links
# stay out of the user's own prefix. Wine's own chatter is off; the program's is not.
set -euo pipefail
export WINEPREFIX="${VRX_WINEPREFIX:-${WINEPREFIX:-$HOME/.wine}}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
