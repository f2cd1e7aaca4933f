#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ and runs each one for
# SECONDS (default 60) from its seed corpus and what earlier runs found; fails when a target
# crashes (or leaks, hangs or runs out of memory). The test suite replays each target's seeds,
# dictionary and kept findings (tests/fuzz/found/<target>/) once, without the fuzzer (fuzz.*).
#
#   bash scripts/fuzz.sh [SECONDS]
#
# FUZZ_JOBS sets how many targets run at once (default: half the cores). Each target's output
# is in build-fuzz/logs/<target>.log, the inputs it found in build-fuzz/corpus/<target>/ and
# a crashing input in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

bash scripts/install-deps.sh

build=$root/build-fuzz
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DQORV_FUZZ=ON -DQORV_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target qorv_fuzzers
python3 tests/fuzz/make_seeds.py . "$build/seeds"

mapfile -t targets < "$build/fuzzers.txt"
jobs=${FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}
[ "$jobs" -ge 1 ] || jobs=1
mkdir -p "$build/logs" "$build/artifacts" "$build/corpus"
rm -f "$build"/logs/*

# One target: its own TMPDIR (what a crash leaves there goes afterwards), the leak checker's
# list of system-library leaks, and the exit status in logs/<target>.status.
run_target() {
  local target=$1
  local tmp=$build/tmp/$target
  rm -rf "$tmp"
  mkdir -p "$tmp" "$build/corpus/$target"
  local status=0
  # A target's dictionary, when it has one, beside its source.
  local dict=()
  if [ -f "$root/tests/fuzz/$target.dict" ]; then
    dict=(-dict="$root/tests/fuzz/$target.dict")
  fi
  # The findings kept in the tree, read only: new inputs go into the first folder.
  local found=()
  if [ -d "$root/tests/fuzz/found/$target" ]; then
    found=("$root/tests/fuzz/found/$target")
  fi
  (cd "$build/bin" &&
    TMPDIR=$tmp \
    ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 \
    LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1 \
    "./$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "${dict[@]}" \
      "$build/corpus/$target" "$build/seeds/$target" "${found[@]}") >"$build/logs/$target.log" 2>&1 ||
    status=$?
  rm -rf "$tmp"
  echo "$status" >"$build/logs/$target.status"
  if [ "$status" -eq 0 ]; then
    echo "$target: done"
  else
    echo "$target: FAILED (exit $status), see build-fuzz/logs/$target.log"
  fi
}

echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, ${jobs} at a time"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_target "$target" &
done
wait

# The summary: executions, executions per second and coverage of each target.
failed=0
printf '\n%-22s %8s %12s %10s %8s\n' target status executions "exec/s" cov
for target in "${targets[@]}"; do
  log=$build/logs/$target.log
  status=$(cat "$build/logs/$target.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1 || true)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1 || true)
  cov=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -n1 | cut -d' ' -f2)
  word=ok
  if [ "$status" -ne 0 ]; then
    word=CRASH
    failed=1
  fi
  printf '%-22s %8s %12s %10s %8s\n' "$target" "$word" "${runs:--}" "${rate:--}" "${cov:--}"
done
if [ "$failed" -ne 0 ]; then
  echo
  for target in "${targets[@]}"; do
    if [ "$(cat "$build/logs/$target.status" 2>/dev/null || echo 1)" -ne 0 ]; then
      echo "---- $target (end of build-fuzz/logs/$target.log)"
      tail -n 40 "$build/logs/$target.log"
    fi
  done
fi
exit $failed
