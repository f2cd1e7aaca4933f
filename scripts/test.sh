#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; ctest's summary comes last but for the
# results of the checks that ran beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
# "step: " lines mark where each step begins (scripts/ci-time.sh times them).
echo "step: dependencies"
bash scripts/install-deps.sh
echo "step: build"
bash scripts/configure.sh --configure-only

# Two builds run beside the main build and ctest at the lowest priority, on the processor time
# that the build's last links and ctest's tests leave while they wait on a clock, a window or a
# program (every test that measures time holds its figure against the load it measured, or does
# not depend on it). They need nothing the main build makes (the compile-alone check reads the
# configured compile lines and unity units and makes its own precompiled header), so they start
# as soon as it is configured: on six cores the main build leaves a core or more idle for most of
# its last minute.
# - The build compiles each target's files together, where one file's includes serve the files
#   after it; each source of the engine, the platform layer and the programs is compiled once
#   more on its own, for syntax only, so that a missing include fails; with g++, warnings as
#   errors, as is every unit of the test programs, so that a file only clang accepts fails too
#   (a plain configure on Debian takes GCC).
# - The engine and the stress tests under ThreadSanitizer, then the engine and the playback
#   stress tests under AddressSanitizer, each run after ctest once built. Both unoptimised: on
#   two cores that halved their compile time and added 3 s to their runs, which wait more than
#   they compute.
# The sanitizer builds take half the cores; the compile-alone check all of them, at the same low
# priority, so that it ends soon after ctest: with half the cores its last 130 s on six cores
# came after everything else had ended.
# Then the main build, on every core at the normal priority.
cores="$(nproc)"
half=$(((cores + 1) / 2))
# The builds' malloc takes transparent huge pages; ctest and the sanitizer runs keep the default.
source scripts/build-malloc.sh
CC="${CC:-clang}" CXX="${CXX:-clang++}" \
  cmake -S . -B build-tsan -G Ninja -DQORV_TSAN=ON -DQORV_WERROR=ON -DQORV_UNITY=ON \
  -DQORV_TEST_UNITY=ON -DQORV_NO_OPT=ON >/dev/null
CC="${CC:-clang}" CXX="${CXX:-clang++}" \
  cmake -S . -B build-asan -G Ninja -DQORV_SANITIZE=ON -DQORV_WERROR=ON -DQORV_UNITY=ON \
  -DQORV_TEST_UNITY=ON -DQORV_LINE_TABLES=ON -DQORV_NO_OPT=ON >/dev/null
nice -n 19 python3 scripts/compile-alone.py build -j "$cores" --compiler g++ \
  >build/compile-alone.log 2>&1 &
alone_pid=$!
# The stamp tells the ThreadSanitizer runs that their build is done while the AddressSanitizer
# build goes on.
rm -f build-tsan/built.stamp
(
  build_malloc nice -n 19 cmake --build build-tsan -j"$half" --target player_stress_tests \
    audio_stress_tests audio_speech_stress_tests parser_sharing_tests >build-tsan/build.log 2>&1 \
    || exit 1
  : >build-tsan/built.stamp
  build_malloc nice -n 19 cmake --build build-asan -j"$half" --target player_stress_tests \
    >build-asan/build.log 2>&1 || exit 2
) &
sanitizer_build_pid=$!

# A failed build ends the run, and the checks beside it with it.
kill_tree() {
  local child
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
if ! build_malloc cmake --build build -j"$cores"; then
  kill_tree $alone_pid
  kill_tree $sanitizer_build_pid
  wait
  echo "the build failed; its output is above"
  exit 1
fi

set +e
echo "step: ctest"
# ctest runs each test suite in one process (a test program's suites side by side). Two suites
# more than the cores: a test spends most of its time waiting (a show played in real time, a
# window, a server, a program starting); over the whole suite its own processor time came to a
# quarter of its wall time, so one test a core left the processor half idle. On two cores ctest
# took 872 s with two tests at once, 556 s with four. Not twice the cores on a larger machine:
# ctest starts the costliest tests first, and sixteen of them at once on eight busy cores held
# two tests past their wall-clock bounds (a frame, a host's close), which eight and ten did not.
# Tests that cannot share the machine run alone (REAL_TIME).
ctest --test-dir build --output-on-failure -j"$((cores + 2))" --timeout 600
status=$?

# The sanitizer runs leave a core idle much of the time (on idle cores the ThreadSanitizer runs
# took 25 s for 25 processor-seconds of two cores, the AddressSanitizer run 13 s for 8), so each
# starts as soon as its build is done, beside what ctest left of the compile-alone check and the
# AddressSanitizer build, which keep their low priority.
tsan_status=0
asan_status=0

# The playback, sound-device and sound-object stress tests once more under ThreadSanitizer;
# then parsers made on many threads at once, the first of them building the shared tables.
echo "step: ThreadSanitizer runs"
while [ ! -e build-tsan/built.stamp ] && kill -0 $sanitizer_build_pid 2>/dev/null; do
  sleep 1
done
# SDL's dummy audio device, as every ctest program has: on a machine with no sound card SDL's
# ALSA back end fails to open, and closing it waits for its device-watching thread, whose
# library loads and unloads take minutes under ThreadSanitizer on a busy machine.
tsan_run() {
  local name=$1
  shift
  echo "ThreadSanitizer: $name"
  (cd build-tsan/bin && SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 \
    "./$name" --gtest_brief=1 "$@")
  local run_status=$?
  echo "ThreadSanitizer: $name exited $run_status"
  [ $tsan_status -ne 0 ] || tsan_status=$run_status
}
if [ -e build-tsan/built.stamp ]; then
  tsan_run player_stress_tests
  tsan_run audio_stress_tests
  tsan_run audio_speech_stress_tests
  tsan_run parser_sharing_tests --gtest_filter='SharedTables.ParsersMadeOnManyThreads*'
fi

echo "step: sanitizer builds (what ctest and the ThreadSanitizer runs left of them)"
wait $sanitizer_build_pid
sanitizer_build_status=$?
if [ $sanitizer_build_status -eq 1 ]; then
  tsan_status=1
  asan_status=1
  cat build-tsan/build.log
  echo "ThreadSanitizer build failed"
elif [ $sanitizer_build_status -ne 0 ]; then
  asan_status=1
  cat build-asan/build.log
  echo "AddressSanitizer build failed"
fi
if [ $tsan_status -ne 0 ]; then
  echo "ThreadSanitizer steps failed (exit $tsan_status); their output is above"
fi

# Random host call sequences with big files in flight once more under AddressSanitizer (and
# UndefinedBehaviorSanitizer): a freed read, player or download that a later call still reaches,
# a call whose failed allocation leaks, a forked child that hangs at its exit. (The leak check
# runs at the program's own exit, not at its forked children's.)
echo "step: AddressSanitizer runs"
if [ $asan_status -eq 0 ]; then
  echo "AddressSanitizer: player_stress_tests"
  leaks="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
  (cd build-asan/bin && SDL_AUDIODRIVER=dummy LSAN_OPTIONS="$leaks" \
    ./player_stress_tests --gtest_brief=1 \
    --gtest_filter='PlaybackStress.RandomHostSequencesWithBigFilesInFlight')
  asan_status=$?
  echo "AddressSanitizer: player_stress_tests exited $asan_status"
fi
if [ $asan_status -ne 0 ]; then
  echo "AddressSanitizer steps failed (exit $asan_status); their output is above"
fi

echo "step: compile alone (what was left of it)"
wait $alone_pid
alone_status=$?
if [ $alone_status -ne 0 ]; then
  cat build/compile-alone.log
  echo "compile-alone failed (exit $alone_status): a source does not compile on its own; see above"
else
  tail -n 1 build/compile-alone.log
fi
if [ $status -ne 0 ]; then
  python3 scripts/failed-output.py build/Testing/Temporary/LastTest.log
  echo "ctest failed (exit $status); its summary is above, each failed test's output just above"
fi
[ $status -ne 0 ] || status=$tsan_status
[ $status -ne 0 ] || status=$asan_status
[ $status -ne 0 ] || status=$alone_status
exit $status
