#!/usr/bin/env bash
# Installs what is missing, builds, and runs the cube model tool on the example cube list.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/configure.sh

# A fresh folder each time, so the listing shows only what this run wrote.
rm -rf build/examples
mkdir -p build/examples
cp examples/blockparade.txt build/examples/
cd build/examples
../bin/boxsmith
echo "Files written in build/examples:"
ls -l -- *.obj *.mtl
