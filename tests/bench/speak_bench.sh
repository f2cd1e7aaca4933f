#!/usr/bin/env bash
# Times qorv-speak --synth-only against the open_jtalk command on the same Japanese text, in
# one hyperfine run. Not run by CI; needs hyperfine, open_jtalk with its dictionary, and the
# build's Japanese voice (bin/voice/default.htsvoice).
#
#   tests/bench/speak_bench.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/bin/qorv-speak
dictionary=/var/lib/mecab/dic/open-jtalk/naist-jdic
voice=$build/bin/voice/default.htsvoice
for program in hyperfine open_jtalk; do
  command -v "$program" >/dev/null || { echo "speak_bench: $program is not installed" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "speak_bench: build qorv-speak first ($tool)" >&2; exit 2; }
[ -f "$voice" ] || { echo "speak_bench: build the voice first ($voice)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
  "<VynCoreConfig><Group name=\"OpenJTalk\"><Item name=\"VoiceFile\" type=\"path\">$voice</Item></Group></VynCoreConfig>" \
  > "$work/VynConfig.xml"
# Two sentences, about 3.7 s of speech.
printf 'こんにちは。今日はいい天気ですね。' > "$work/ja.txt"

QORV_EXECUTION_FOLDER=$work hyperfine --warmup 2 --runs 20 --export-markdown "$work/speak.md" \
  -n "qorv-speak --synth-only" "$tool --engine openjtalk --synth-only $work/o.wav $work/ja.txt" \
  -n "open_jtalk" "open_jtalk -x $dictionary -m $voice -ow $work/r.wav $work/ja.txt"
cat "$work/speak.md"
