#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; ctest's summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
# "step: " lines mark where each step begins (scripts/ci-time.sh times them).
echo "step: dependencies"
bash scripts/install-deps.sh
echo "step: build"
bash scripts/configure.sh

# The build compiles each target's files together, where one file's includes serve the files
# after it; each source of the engine, the platform layer and the programs that followed another
# in its unit is compiled once more on its own, for syntax only, so that a missing include fails
# here.
echo "step: compile alone"
set +e
python3 scripts/compile-alone.py build
alone_status=$?
set -e

# The playback, sound-device and sound-object stress tests once more under ThreadSanitizer (the
# engine and those tests only); then parsers made on many threads at once, the first of them
# building the shared tables.
echo "step: ThreadSanitizer build"
CC="${CC:-clang}" CXX="${CXX:-clang++}" \
  cmake -S . -B build-tsan -G Ninja -DQORV_TSAN=ON -DQORV_WERROR=ON -DQORV_UNITY=ON >/dev/null
cmake --build build-tsan -j"$(nproc)" --target player_stress_tests audio_stress_tests \
  audio_speech_stress_tests parser_sharing_tests
set +e
echo "step: ThreadSanitizer runs"
echo "ThreadSanitizer: player_stress_tests"
# SDL's dummy audio device, as every ctest program has: on a machine with no sound card SDL's
# ALSA back end fails to open, and closing it waits for its device-watching thread, whose
# library loads and unloads take minutes under ThreadSanitizer on a busy machine.
(cd build-tsan/bin && SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 \
  ./player_stress_tests --gtest_brief=1)
tsan_status=$?
echo "ThreadSanitizer: player_stress_tests exited $tsan_status"
echo "ThreadSanitizer: audio_stress_tests"
(cd build-tsan/bin && SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 \
  ./audio_stress_tests --gtest_brief=1)
audio_tsan_status=$?
echo "ThreadSanitizer: audio_stress_tests exited $audio_tsan_status"
[ $tsan_status -ne 0 ] || tsan_status=$audio_tsan_status
echo "ThreadSanitizer: audio_speech_stress_tests"
(cd build-tsan/bin && SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 \
  ./audio_speech_stress_tests --gtest_brief=1)
speech_tsan_status=$?
echo "ThreadSanitizer: audio_speech_stress_tests exited $speech_tsan_status"
[ $tsan_status -ne 0 ] || tsan_status=$speech_tsan_status
echo "ThreadSanitizer: parser_sharing_tests (threads)"
(cd build-tsan/bin && TSAN_OPTIONS=halt_on_error=1 ./parser_sharing_tests --gtest_brief=1 \
    --gtest_filter='SharedTables.ParsersMadeOnManyThreads*')
parser_tsan_status=$?
echo "ThreadSanitizer: parser_sharing_tests exited $parser_tsan_status"
[ $parser_tsan_status -eq 0 ] || tsan_status=1

echo "step: ctest"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
status=$?
if [ $tsan_status -ne 0 ]; then
  echo "ThreadSanitizer steps failed (exit $tsan_status); their output is above ctest's"
fi
if [ $alone_status -ne 0 ]; then
  echo "compile-alone failed (exit $alone_status): a source does not compile on its own; see above"
fi
[ $status -ne 0 ] || status=$tsan_status
[ $status -ne 0 ] || status=$alone_status
exit $status
