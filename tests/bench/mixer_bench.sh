#!/usr/bin/env bash
# Times the engine's mix of 32 one-minute tones (22050 Hz mono 16-bit) rendered to a 44100 Hz
# stereo file by qorv-audio-play against sox mixing the same files. Not run by CI.
#
#   tests/bench/mixer_bench.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/bin/qorv-audio-play
command -v sox >/dev/null || { echo "mixer_bench: sox is not installed" >&2; exit 2; }
[ -x "$tool" ] || { echo "mixer_bench: build qorv-audio-play first ($tool)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tones=()
for i in $(seq 1 32); do
  sox -n -r 22050 -b 16 -c 1 "$work/t$i.wav" synth 60 sine $((200 + 37 * i)) vol 0.03
  tones+=("$work/t$i.wav")
done

start=$(date +%s%N)
"$tool" --render "$work/engine.wav" "${tones[@]}"
engine=$(( $(date +%s%N) - start ))

start=$(date +%s%N)
sox -m "${tones[@]}" -r 44100 -c 2 -b 16 "$work/sox.wav"
reference=$(( $(date +%s%N) - start ))

awk -v e="$engine" -v r="$reference" 'BEGIN {
  printf "qorv-audio-play --render: %.3f s\n", e / 1e9
  printf "sox -m (reference):       %.3f s\n", r / 1e9
  printf "ratio engine / sox:       %.2f\n", e / r
}'
