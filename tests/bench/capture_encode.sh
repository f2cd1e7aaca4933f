#!/usr/bin/env bash
# Times qorv-wmv encoding 600 JPEG frames at 640x480 and 20 s of WAV at size 2 against ffmpeg
# encoding copies of the same files with the same codecs and rates. Not run by CI.
#
#   tests/bench/capture_encode.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/bin/qorv-wmv
for t in ffmpeg sox; do
  command -v "$t" >/dev/null || { echo "capture_encode: $t is not installed" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "capture_encode: build qorv-wmv first ($tool)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/raw" "$work/engine" "$work/reference"
ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=30 -frames:v 600 -q:v 4 "$work/raw/f%04d.jpg"
sox -n -r 44100 -b 16 -c 2 "$work/x.wav" synth 20 sine 440 vol 0.5
for i in $(seq 1 600); do
  src=$(printf '%s/raw/f%04d.jpg' "$work" "$i")
  if [ "$i" -eq 1 ]; then
    cp "$src" "$work/engine/@vyn-0000000000010000.jpg"
  else
    cp "$src" "$work/engine/$(printf 'vyn-%016d.jpg' $(( (i - 1) * 1000 / 30 )))"
  fi
  cp "$src" "$work/reference/$(printf 'vyn-%04d.jpg' "$i")"
done
cp "$work/x.wav" "$work/engine/@vyn-0000000000010000.wav"
cp "$work/x.wav" "$work/reference/x.wav"

start=$(date +%s%N)
"$tool" --size 2 --quality 50 --out "$work/engine.wmv" "$work/engine"
engine=$(( $(date +%s%N) - start ))

start=$(date +%s%N)
(cd "$work/reference" && ffmpeg -v error -framerate 30 -pattern_type glob -i 'vyn-*.jpg' -i x.wav \
  -s 640x480 -c:v wmv2 -b:v 800k -c:a wmav2 -b:a 96k "$work/reference.wmv")
reference=$(( $(date +%s%N) - start ))

awk -v e="$engine" -v r="$reference" 'BEGIN {
  printf "qorv-wmv: %.3f s   ffmpeg: %.3f s   ratio: %.2f\n", e / 1e9, r / 1e9, e / r
}'
