#!/usr/bin/env bash
# Outside CI: the player program of a ThreadSanitizer build (cmake -DQORV_TSAN=ON) plays a
# repeating two-colour script for 20 seconds while the play is paused, resumed, stopped,
# restarted, sought with the progress slider and its volume and mute changed by clicks; then
# Exit. Prints ThreadSanitizer's reports (none expected) and fails when there are any.
# Usage: scripts/with-xvfb --server-args "-extension GLX" tests/bench/qorvpl_tsan_clicks.sh BUILD_DIR
# (without GLX the engine draws with its software renderer: the shipped VynConfig.xml keeps
# vertical sync on, which OpenGL under Xvfb cannot do)
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/run" "$work/dialogs" "$work/tsan"
chmod 700 "$work/home/run"
: > "$work/dialogs/answers"
printf '//! QORV Version 3.0\r\ncgenv:bgcolor(r=1, g=0, b=0)\r\nwait(time=10)\r\ncgenv:bgcolor(r=0, g=1, b=0)\r\nwait(time=10)\r\n' > "$work/repeat.qorv3"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/home/run
export QORVPL_DIALOGS=$work/dialogs SDL_AUDIODRIVER=dummy
here=$(cd "$(dirname "$0")" && pwd)
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 suppressions=$here/qorvpl_tsan.supp log_path=$work/tsan/report"
"$build/bin/qorvpl" "$work/repeat.qorv3" > "$work/output.txt" 2>&1 &
pid=$!

window=""
for _ in $(seq 600); do
  best_x=""
  for id in $(xdotool search --onlyvisible --pid "$pid" --name '^Vyn Player$' 2>/dev/null || true); do
    x=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^X=//p')
    if [ -z "$best_x" ] || [ "$x" -lt "$best_x" ]; then best_x=$x; window=$id; fi
  done
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window" >&2; kill "$pid"; exit 1; }
sleep 2
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "${3:-0.3}"; }
# Repeat: the menu button, the second sub-menu (Edit), its fourth item.
click 463 10 0.5
xdotool key --delay 100 Down Down Right Down Down Down Return
sleep 0.5

end=$((SECONDS + 20))
round=0
while [ $SECONDS -lt $end ]; do
  round=$((round + 1))
  click 15 440        # Pause (Play and Pause share the place)
  click 15 440        # Play again
  click 99 440        # Stop
  click 15 440        # Play
  click 212 414       # the progress slider at 40 %
  click $((410 + (round * 17) % 100)) 447   # the volume
  click 141 440       # Mute
  click 141 440       # Mute off
  xdotool key --window "$window" Right Left
done
echo "rounds of clicks: $round"
printf 'No\n' >> "$work/dialogs/answers"
click 499 10 1
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "qorvpl did not end within 30 s of Exit" >&2
  kill -9 "$pid"
fi
status=0
wait "$pid" || status=$?
echo "qorvpl ended with $status"
reports=$(cat "$work"/tsan/report* 2>/dev/null || true)
[ -z "${QORVPL_TSAN_KEEP:-}" ] || printf "%s\n" "$reports" > "$QORVPL_TSAN_KEEP"
if [ -n "$reports" ]; then
  printf '%s\n' "$reports"
  echo "ThreadSanitizer reports: $(grep -c '^WARNING: ThreadSanitizer' <<< "$reports")"
  exit 1
fi
echo "ThreadSanitizer reports: 0"
exit "$status"
