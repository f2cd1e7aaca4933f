#!/usr/bin/env bash
# Times a CI run on two cores: clones this tree's committed HEAD alone into a temporary folder
# (as a user's clone is), runs .ci/run there pinned to two cores and prints the wall
# time of each step of scripts/test.sh: the main build, ctest (with the compile-alone check and
# the sanitizer builds beside it), the sanitizer runs and what was left of those builds after
# them. Then where the build's and ctest's time went: the costliest build steps
# (from Ninja's log) and the slowest tests (from ctest's own record of the run).
#   scripts/ci-time.sh               the run; CI_TIME_CORES=LIST picks other cores (default 0,1)
#   scripts/ci-time.sh --from-log F  only the times of a log that an earlier run left (and the
#                                    build and test figures of the tree beside it, if still there)
# The run's output, each line after the second it came, stays in the log it names.
set -euo pipefail

# The wall time of each "step: NAME" line of a timed log (lines "SECONDS TEXT") up to the next
# step or the log's last line, the ThreadSanitizer steps together, and the whole run.
report() {
  awk '
    { last = $1; if (first == "") first = $1 }
    / step: / { name = substr($0, index($0, "step: ") + 6); at[name] = $1; order[n++] = name }
    function line(label, s) {
      printf "%-36s %5d s  (%d min %02d s)\n", label, s, int(s / 60), s % 60
    }
    END {
      if (n == 0) { print "ci-time: no step lines in the log"; exit 1 }
      for (i = 0; i < n; i++) {
        stop = (i + 1 < n) ? at[order[i + 1]] : last
        took[order[i]] = stop - at[order[i]]
        line(order[i], took[order[i]])
        if (order[i] ~ /^ThreadSanitizer/) { tsan += took[order[i]]; tsanSteps++ }
      }
      if (tsanSteps > 1) line("ThreadSanitizer (build and runs)", tsan)
      line("whole run", last - first)
    }' "$1"
}

# The build's costliest steps and ctest's slowest tests in the tree $1 (a build folder in it
# named build/), with their sums; silent for what the tree lacks.
where() {
  local ninja_log="$1/build/.ninja_log" costs="$1/build/Testing/Temporary/CTestCostData.txt"
  if [ -r "$ninja_log" ]; then
    # Lines "START END MTIME OUTPUT HASH" in ms; a step built twice counts its last build.
    awk -F'\t' '!/^#/ { took[$4] = $2 - $1 } END { for (o in took) print took[o] / 1000, o }' \
      "$ninja_log" | sort -rn | awk '
        { sum += $1; if (NR <= 10) top = top sprintf("  %7.1f  %s\n", $1, $2) }
        END { printf "%.0f build step-seconds in all; the costliest:\n%s", sum, top }'
  fi
  if [ -r "$costs" ]; then
    # Lines "NAME RUNS AVERAGE" (a name may hold spaces) up to the "---" that starts the
    # failed tests.
    awk '/^---/ { exit } NF >= 3 { sum += $NF; n++ } END {
      printf "%d tests took %.0f s in all (each test'"'"'s own wall time)\n", n, sum }' "$costs"
    echo "slowest tests (seconds):"
    # awk reads all of sort's output: head would leave sort to die of SIGPIPE, which pipefail
    # made the whole script's status.
    awk '/^---/ { exit } NF >= 3 { print $NF, $1 }' "$costs" | sort -rn |
      awk 'NR <= 20 { printf "  %7.1f  %s\n", $1, $2 }'
  fi
}

if [ "${1:-}" = "--from-log" ]; then
  [ -r "${2:-}" ] || { echo "usage: scripts/ci-time.sh [--from-log LOG]" >&2; exit 2; }
  report "$2"
  where "$(dirname "$2")/tree"
  exit
fi

src="$(cd "$(dirname "$0")/.." && pwd)"
cores="${CI_TIME_CORES:-0,1}"
work="$(mktemp -d)"
git clone -q "$src" "$work/tree"
log="$work/run.log"
echo "ci-time: .ci/run in $work/tree on cores $cores; output in $log"

start=$(date +%s)
echo "$start step: clone made" >"$log"
set +e
(cd "$work/tree" && CI=true taskset -c "$cores" bash .ci/run </dev/null 2>&1) |
  while IFS= read -r line; do printf '%(%s)T %s\n' -1 "$line"; done >>"$log"
status=${PIPESTATUS[0]}
set -e
echo "$(date +%s) ci-time: .ci/run exited $status" >>"$log"

report "$log"
where "$work/tree"
grep -v ' ci-time: ' "$log" | tail -n 3 | cut -d' ' -f2-
echo "ci-time: .ci/run exited $status"
exit "$status"
