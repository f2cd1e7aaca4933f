#!/usr/bin/env bash
# The drawings' 2-D pass (200 bases, 200 texts of 30 characters, 640x480) against a raw loop of
# the same engine calls, with OpenGL (Mesa) and Burning's renderer, each on a private Xvfb. The
# Paired rows give both sides and the overhead in percent (median of the repetitions). Not run
# by CI.
#
#   tests/bench/drawings_bench.sh [build folder] [repetitions]     (defaults: build, 5)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
repetitions=${2:-5}
bench=$build/bin/bench_drawings
[ -x "$bench" ] || { echo "drawings_bench: build bench_drawings first ($bench)" >&2; exit 2; }

for driver in opengl burning; do
  echo "== $driver"
  "$root/scripts/with-xvfb" "$bench" --driver "$driver" --benchmark_min_time=1 \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E '^driver|^Benchmark|^-|_median'
done
