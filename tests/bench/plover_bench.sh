#!/usr/bin/env bash
# Times plover-convert (the Plover plug-in bound as the player binds it, a sizing and a filling
# call, the script written out) on a generated FIL text of 10,000 lines against the floor of
# that work as a process (plover_bench --floor: read, decode, split into lines); the last line
# gives the ratio of the medians. Not run by CI; needs hyperfine.
#
#   tests/bench/plover_bench.sh [build folder] [lines]     (defaults: build, 10000)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
lines=${2:-10000}
convert=$build/bin/plover-convert
bench=$build/bin/plover_bench
plugin=$(find "$build" -name libPlover.so -print -quit)
command -v hyperfine >/dev/null || { echo "plover_bench: hyperfine is not installed" >&2; exit 2; }
for program in "$convert" "$bench" "$plugin"; do
  [ -e "$program" ] || { echo "plover_bench: build plover-convert, plover_bench and Plover first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write "$lines" "$work/show.txt"
printf '<staging></staging>\n' > "$work/empty.fil"

hyperfine --warmup 1 --runs 10 --export-json "$work/plover.json" \
  -n "plover-convert" \
  "$convert --plugin $plugin --fil $work/empty.fil --in $work/show.txt --out $work/show.qorv3" \
  -n "read+decode+split" "$bench --floor $work/show.txt"
"$root/tests/bench/hyperfine_ratio.py" "Plover as a process, $lines FIL lines" "$work/plover.json"
