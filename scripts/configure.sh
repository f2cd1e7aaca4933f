#!/usr/bin/env bash
# Configures and builds build/ with Ninja and every core; shared by main.sh and test.sh.
# Arguments go to the build: main.sh gives "--target product" (no test programs); test.sh gives
# none and builds everything in the same folder. "--configure-only" as the only argument
# configures and stops (test.sh starts its checks of the sources beside the build).
set -euo pipefail
cd "$(dirname "$0")/.."
# Built for the suite: line tables, -O1 and the files of each target compiled together, which
# together take a fraction of the CPU time of a default build.
# Clang unless the caller names a compiler: it builds this tree (most of it test code at -O0)
# in about half the CPU time GCC takes. A folder configured before keeps its compiler.
export CC="${CC:-clang}" CXX="${CXX:-clang++}"
cmake -S . -B build -G Ninja -DQORV_WERROR=ON -DQORV_LINE_TABLES=ON -DQORV_QUICK_OPT=ON \
  -DQORV_TEST_UNITY=ON -DQORV_UNITY=ON >/dev/null
[ "${1:-}" != "--configure-only" ] || exit 0
source scripts/build-malloc.sh
build_malloc cmake --build build -j"$(nproc)" "$@"
