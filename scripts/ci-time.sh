#!/usr/bin/env bash
# Times a CI run on two cores: clones this tree's committed HEAD into a temporary folder (with
# ../shared beside it, as CI has it), runs .ci/run there pinned to two cores and prints the wall
# time of the main build, the ThreadSanitizer step (its build and its runs) and ctest.
# CI_TIME_CORES=LIST picks other cores (default 0,1); the run's output stays in the printed log.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
cores="${CI_TIME_CORES:-0,1}"
work="$(mktemp -d)"
git clone -q "$src" "$work/tree"
if [ -d "$src/../shared" ]; then
  ln -s "$(cd "$src/../shared" && pwd)" "$work/shared"
fi
log="$work/run.log"
echo "ci-time: .ci/run in $work/tree on cores $cores; output in $log"

# Each line of the run with the second it came; scripts/test.sh marks its steps with "step: ".
start=$(date +%s)
set +e
(cd "$work/tree" && CI=true taskset -c "$cores" bash .ci/run </dev/null 2>&1) |
  while IFS= read -r line; do printf '%(%s)T %s\n' -1 "$line"; done >"$log"
status=${PIPESTATUS[0]}
set -e
end=$(date +%s)

awk -v start="$start" -v end="$end" '
  / step: / { name = substr($0, index($0, "step: ") + 6); at[name] = $1; order[n++] = name }
  END {
    for (i = 0; i < n; i++) {
      stop = (i + 1 < n) ? at[order[i + 1]] : end
      printf "%-28s %5d s  (%d min %02d s)\n", order[i], stop - at[order[i]],
             (stop - at[order[i]]) / 60, (stop - at[order[i]]) % 60
    }
    printf "%-28s %5d s  (%d min %02d s)\n", "whole run", end - start, (end - start) / 60,
           (end - start) % 60
  }' "$log"
tail -n 3 "$log" | cut -d' ' -f2-
echo "ci-time: .ci/run exited $status"
exit "$status"
