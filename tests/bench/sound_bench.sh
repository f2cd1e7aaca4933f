#!/usr/bin/env bash
# Times qorv-sound-play --decode-only against mpg123 -q -s (both writing the PCM to a file) on a
# 3-minute 44.1 kHz stereo MP3 made in the same run, and the ratio of the medians. Then
# the peak memory of each (GNU time) and its ratio, then bench_sound (one frame's Polling over
# 200 sounds against the bare device calls). Not run by CI; needs hyperfine, ffmpeg, mpg123 and
# /usr/bin/time.
#
#   tests/bench/sound_bench.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/bin/qorv-sound-play
for program in hyperfine ffmpeg mpg123 /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "sound_bench: $program is not installed" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "sound_bench: build qorv-sound-play first ($tool)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:duration=180:sample_rate=44100" \
  -af "volume=0.3" -ac 2 -c:a libmp3lame -b:a 192k "$work/long.mp3"

hyperfine --warmup 1 --runs 5 --export-markdown "$work/decode.md" --export-json "$work/decode.json" \
  -n "qorv-sound-play --decode-only" "$tool --decode-only $work/out.raw $work/long.mp3" \
  -n "mpg123 -q -s" "mpg123 -q -s $work/long.mp3 > $work/reference.raw"
cat "$work/decode.md"
"$root/tests/bench/hyperfine_ratio.py" "MP3 decode, 3 min" "$work/decode.json"

ours=$(/usr/bin/time -f %M "$tool" --decode-only "$work/out.raw" "$work/long.mp3" 2>&1 >/dev/null | tail -n 1)
theirs=$(/usr/bin/time -f %M sh -c "mpg123 -q -s $work/long.mp3 > $work/reference.raw" 2>&1 | tail -n 1)
awk -v o="$ours" -v t="$theirs" 'BEGIN {
  printf "peak memory: qorv-sound-play %.1f MiB   mpg123 %.1f MiB   ratio: %.2f\n", o / 1024, t / 1024, o / t
}'

if [ -x "$build/bin/bench_sound" ]; then
  "$build/bin/bench_sound" --benchmark_min_time=1
else
  echo "sound_bench: bench_sound was not built (Google Benchmark missing)" >&2
fi
