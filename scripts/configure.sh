#!/usr/bin/env bash
# Configures and builds build/ with Ninja and every core; shared by main.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DQORV_WERROR=ON -DQORV_LINE_TABLES=ON >/dev/null
cmake --build build -j"$(nproc)"
