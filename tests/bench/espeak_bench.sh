#!/usr/bin/env bash
# Times qorv-speak --engine sapi5 --synth-only (eSpeak NG through the SAPI 5 voice, the speech
# written as a WAV file) against espeak-ng -w on the same English text, for about 90 s of speech
# and for one short sentence; the last lines give the ratio of the medians of each pair. Not
# run by CI;
# needs hyperfine and espeak-ng.
#
#   tests/bench/espeak_bench.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/bin/qorv-speak
for program in hyperfine espeak-ng; do
  command -v "$program" >/dev/null || { echo "espeak_bench: $program is not installed" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "espeak_bench: build qorv-speak first ($tool)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sentence='The presenter walks to the middle of the stage, turns to the camera and begins to talk.'
printf '%s\n' "$sentence" > "$work/short.txt"
# About 90 s of speech at the default rate.
for i in $(seq 1 16); do printf '%s ' "$sentence"; done > "$work/long.txt"

for length in long short; do
  echo "== $length text"
  hyperfine --warmup 2 --runs 10 --export-json "$work/$length.json" \
    -n "qorv-speak --synth-only" \
    "$tool --engine sapi5 --synth-only $work/o.wav $work/$length.txt" \
    -n "espeak-ng -w" "espeak-ng -v en-us -w $work/r.wav -f $work/$length.txt"
done
for length in long short; do
  "$root/tests/bench/hyperfine_ratio.py" "eSpeak NG synthesis, $length text" "$work/$length.json"
done
