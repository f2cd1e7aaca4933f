#!/usr/bin/env bash
# Time and peak memory of reading outside content that is far larger than any real one: a
# VynConfig.xml of 100,000 voice groups (config_dump builds the configuration store, as every
# start does), a plug-in description whose staging holds 15 MB (plover-convert with a two-line
# FIL text), and FIL texts of 1,000,000 short lines and of one line of 10^6 letters
# (plover-convert with the default staging). Each row gives the wall seconds and the peak
# resident size of the whole process (/usr/bin/time), for this build and, when given, another
# one (a build of main) in the same run. Not run by CI.
#
#   tests/bench/outside_content_bench.sh [build folder] [other build folder]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
builds=("$(cd "${1:-$root/build}" && pwd)")
[ $# -ge 2 ] && builds+=("$(cd "$2" && pwd)")
for build in "${builds[@]}"; do
  for program in bin/config_dump bin/plover-convert bin/plugins/filter/Plover/libPlover.so; do
    [ -e "$build/$program" ] || { echo "outside_content_bench: build config_dump, plover-convert and Plover in $build" >&2; exit 2; }
  done
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"
python3 - "$work" "$root/Plover/defaultFil.fil" <<'EOF'
import sys
work, default = sys.argv[1], sys.argv[2]
names = ["man_ja", "woman_ja", "man_en", "woman_en"]
with open(work + "/config/VynConfig.xml", "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<VynCoreConfig>\n  <Group name="Voice">\n')
    for i in range(100000):
        f.write('    <Group name="%s">\n' % names[i % len(names)])
        f.write('      <Item name="engineName" type="char">openjtalk</Item>\n')
        f.write('      <Item name="voiceName" type="char">OpenJTalk%d</Item>\n' % i)
        f.write('      <Item name="adjustLevel" type="float">1.0</Item>\n')
        f.write('      <Item name="adjustLpf" type="float">0.5</Item>\n')
        f.write('      <Item name="halfTone" type="float">-13</Item>\n    </Group>\n')
    f.write('  </Group>\n</VynCoreConfig>\n')
text = open(default, encoding="utf-8").read()
head, rest = text.split("<staging>", 1)
body, tail = rest.split("</staging>", 1)
extra = []
for i in range(49000):
    extra.append('    <talk character="A">\n      character: talk( name=$1, text="$2 %d", '
                 'lipsync=$3, caption="$4", speed=$5, pitch=$6, intonation=$7, volume=$8, '
                 'wait=$9 )\n    </talk>\n' % i)
    extra.append('    <pose japanesename="\u30dd\u30fc\u30ba%d" englishname="pose%d">\n'
                 '      character: expression( name=$1, type=happy, degree=1.0 )\n'
                 '    </pose>\n' % (i, i))
with open(work + "/staging.fil", "w", encoding="utf-8") as f:
    f.write(head + "<staging>" + body + "".join(extra) + "</staging>" + tail)
with open(work + "/short.txt", "w") as f:
    f.write("A: Hi.\nB: Yes.\n" * 500000)
with open(work + "/long.txt", "w") as f:
    f.write("A: " + "a" * 1000000 + "\n")
with open(work + "/two.txt", "w") as f:
    f.write("A: Hello.\nB: Hi.\n")
EOF

measure() { # label, build, command...
  local label=$1 build=$2
  shift 2
  /usr/bin/time -o "$work/time" -f "%e %M" "$@" >/dev/null 2>&1 || true
  local figures
  figures=$(tail -1 "$work/time")
  printf '%-34s %-40s %8s s %8s MiB\n' "$label" "$build" "${figures% *}" "$(( ${figures#* } / 1024 ))"
}

for build in "${builds[@]}"; do
  plugin=$build/bin/plugins/filter/Plover/libPlover.so
  convert=$build/bin/plover-convert
  measure "VynConfig.xml, 100,000 voice groups" "$build" \
    env QORV_EXECUTION_FOLDER="$work/config" "$build/bin/config_dump"
  measure "staging description, 15 MB" "$build" \
    "$convert" --plugin "$plugin" --fil "$work/staging.fil" --in "$work/two.txt" --out "$work/out.qorv3"
  measure "FIL text, 1,000,000 short lines" "$build" \
    "$convert" --plugin "$plugin" --fil "$root/Plover/defaultFil.fil" --in "$work/short.txt" --out "$work/out.qorv3"
  measure "FIL text, one 10^6-letter line" "$build" \
    "$convert" --plugin "$plugin" --fil "$root/Plover/defaultFil.fil" --in "$work/long.txt" --out "$work/out.qorv3"
done
