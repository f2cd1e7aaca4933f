#!/usr/bin/env bash
# Installs what is missing, builds, and runs the player program on the demo script.
# With a display it runs until the user closes it; without one it runs on a private Xvfb
# (scripts/player-headless.sh): 20 seconds of play, a picture in build/examples/qorvpl.png,
# then Exit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The programs, their modules, the samples and the data files; scripts/test.sh builds the tests.
bash scripts/configure.sh --target product

script=build/bin/Datafiles/samples/scripts/show.qorv3
if [ -n "${DISPLAY:-}" ]; then
  exec build/bin/qorvpl "$script"
fi
# A server without GLX: the engine draws with its software renderer there (OpenGL with vertical
# sync, as the shipped VynConfig.xml has it, does not run under Xvfb).
exec bash scripts/with-xvfb --server-args "-extension GLX" bash scripts/player-headless.sh "$script"
