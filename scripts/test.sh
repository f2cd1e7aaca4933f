#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; ctest's summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/configure.sh
set +e
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
status=$?
exit $status
