#!/usr/bin/env bash
# Runs the player program on DISPLAY with a script, as a user would: waits for its window, lets
# it play for 20 seconds, saves a picture of the window to build/examples/qorvpl.png and clicks
# Exit; fails unless the program ends with 0. The user's folders are under build/main-home.
# Usage: scripts/player-headless.sh SCRIPT
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: $0 SCRIPT" >&2; exit 2; }
script=$1

home=$PWD/build/main-home
rm -rf "$home" build/examples
mkdir -p "$home/run" build/examples
chmod 700 "$home/run"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/run
# No sound card here.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

build/bin/qorvpl "$script" &
pid=$!

# The main window: titled "Vyn Player", left of the editor.
window=""
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; echo "qorvpl ended before its window showed" >&2; exit 1; }
  best_x=""
  for id in $(xdotool search --onlyvisible --pid "$pid" --name '^Vyn Player$' 2>/dev/null || true); do
    x=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^X=//p')
    if [ -z "$best_x" ] || [ "$x" -lt "$best_x" ]; then best_x=$x; window=$id; fi
  done
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window \"Vyn Player\"" >&2; kill "$pid"; exit 1; }

echo "qorvpl plays $script for 20 seconds"
sleep 20
import -window "$window" build/examples/qorvpl.png
echo "picture: build/examples/qorvpl.png"

# The Exit button of the default skin, at (494, 5) in the window.
xdotool mousemove --window "$window" 500 10 click 1
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "qorvpl did not end after Exit" >&2
  kill "$pid"
  exit 1
fi
status=0
wait "$pid" || status=$?
echo "qorvpl ended with $status"
exit "$status"
