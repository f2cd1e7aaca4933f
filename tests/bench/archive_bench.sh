#!/usr/bin/env bash
# Times the archive writer and reader against zip and unzip on a tree of about 50 MB
# (text, random data, many small files). Not run by CI; needs hyperfine, zip and unzip.
#
#   tests/bench/archive_bench.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/bin/qorv_archive
for program in hyperfine zip unzip python3; do
  command -v "$program" >/dev/null || { echo "archive_bench: $program is not installed" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "archive_bench: build qorv_archive first ($tool)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree

# About 20 MB of text, 20 MB of random bytes, 2000 small files of 5 KB.
python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(2024)
words = ["camera", "shot", "talk", "walk", "light", "caption", "title", "bow", "look",
         "sound", "presenter", "stage", "scene", "wait", "move", "prop", "set", "cue"]
os.makedirs(os.path.join(root, "text"), exist_ok=True)
for i in range(10):
    with open(os.path.join(root, "text", "script%02d.txt" % i), "w") as f:
        size = 0
        while size < 2_000_000:
            line = " ".join(rng.choice(words) for _ in range(12)) + "\n"
            f.write(line)
            size += len(line)
os.makedirs(os.path.join(root, "random"), exist_ok=True)
for i in range(4):
    with open(os.path.join(root, "random", "noise%d.bin" % i), "wb") as f:
        f.write(os.urandom(5_000_000))
for i in range(2000):
    folder = os.path.join(root, "small", "f%02d" % (i % 40))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "item%04d.dat" % i), "wb") as f:
        f.write(bytes(rng.randrange(64) for _ in range(5000)))
PY
du -sh "$tree"

cd "$tree"
hyperfine --warmup 1 --runs 5 --export-markdown "$work/write.md" \
  -n "qorv_archive write" "$tool write $work/ours.zip 0 - 0 --tree $tree" \
  -n "zip -q -r -6" "rm -f $work/theirs.zip && zip -q -r -6 $work/theirs.zip ."
hyperfine --warmup 1 --runs 5 --export-markdown "$work/extract.md" \
  --prepare "rm -rf $work/out1 $work/out2" \
  -n "qorv_archive extract" "$tool extract $work/ours.zip $work/out1 >/dev/null" \
  -n "unzip -q -o" "unzip -q -o $work/theirs.zip -d $work/out2"
cat "$work/write.md" "$work/extract.md"
ls -l "$work/ours.zip" "$work/theirs.zip"
