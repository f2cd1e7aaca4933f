#!/usr/bin/env bash
# Movie updates against ffmpeg's own decode to BGRA, on 60 s 640x480 testsrc2 clips in mpeg4
# and h264 made in the same run, on a private Xvfb (the upload case uses OpenGL). Not run by CI;
# needs ffmpeg and Xvfb.
#
#   tests/bench/movie_bench.sh [build folder] [threads]     (defaults: build, 1)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
threads=${2:-1}
bench=$build/bin/bench_movie
command -v ffmpeg >/dev/null || { echo "movie_bench: ffmpeg is not installed" >&2; exit 2; }
[ -x "$bench" ] || { echo "movie_bench: build bench_movie first ($bench)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source="testsrc2=size=640x480:rate=30:duration=60"
ffmpeg -hide_banner -loglevel error -f lavfi -i "$source" -c:v mpeg4 -q:v 3 "$work/clip-mpeg4.avi"
ffmpeg -hide_banner -loglevel error -f lavfi -i "$source" -c:v libx264 -pix_fmt yuv420p \
  "$work/clip-h264.mp4"

echo "Reference: ffmpeg -benchmark -threads $threads, decode to BGRA (1800 frames a clip)"
for clip in mpeg4:"$work/clip-mpeg4.avi" h264:"$work/clip-h264.mp4"; do
  name=${clip%%:*}
  file=${clip#*:}
  line=$(ffmpeg -hide_banner -benchmark -threads "$threads" -i "$file" -pix_fmt bgra -f null - 2>&1 |
    grep -o 'rtime=[0-9.]*s' | tail -n1)
  seconds=${line#rtime=}
  seconds=${seconds%s}
  awk -v n="$name" -v s="$seconds" 'BEGIN { printf "  %-6s %8.1f us a frame\n", n, s * 1e6 / 1800 }'
done

"$root/scripts/with-xvfb" "$bench" --threads "$threads" \
  --clip mpeg4="$work/clip-mpeg4.avi" --clip h264="$work/clip-h264.mp4" --benchmark_min_time=2
