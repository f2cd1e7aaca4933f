#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with; installs only what is missing.
set -euo pipefail

packages=(
  # toolchain and tests
  g++ cmake ninja-build libgtest-dev libgmock-dev python3 clang-format
  # the test programs link with lld; the suite is checked under load beside stress-ng
  lld stress-ng
  # a hung test prints every thread's stack through gdb
  gdb
  # display for GUI tests, model checks
  xvfb x11-utils assimp-utils
  # XML reader and its independent checker
  libxerces-c-dev libxml2-utils
  # font files through fontconfig, Japanese and Latin defaults
  libfontconfig-dev fontconfig fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
  # archives: zlib, and the standard tools the archive tests check against
  zlib1g-dev zip unzip
  # HTTP downloads and GIF pictures; TLS roots; reference tools of the download and picture tests;
  # ImageMagick also draws the skins' text from DejaVu Sans Bold at build time
  libcurl4-openssl-dev libgif-dev ca-certificates ffmpeg openssl imagemagick curl
  # PNG and JPEG pictures, decoded by the engine's own guarded loaders
  libpng-dev libjpeg62-turbo-dev
  # the profile-file tests read a written file's first bytes with xxd
  xxd
  # benchmarks (built when present, never run in CI)
  libbenchmark-dev
  # the timing scripts of tests/bench
  hyperfine
  # Japanese speech: Open JTalk's command and its dictionary (the speaking engine runs the command)
  open-jtalk open-jtalk-mecab-naist-jdic
  # English speech: eSpeak NG's library (the two older speech engines), its command for the tests
  libespeak-ng-dev espeak-ng
  # clang builds the tree (scripts/configure.sh) and the fuzz targets (scripts/fuzz.sh); its
  # sanitizer and libFuzzer run times, which clang only recommends
  clang libclang-rt-14-dev
  # locale sources: the runtime tests build a German locale with localedef
  locales
  # sound output through SDL2; sox makes and checks the audio fixtures
  libsdl2-dev sox
  # MP3 decoding; the mpg123 command checks our decode against the same library
  libmpg123-dev mpg123
  # capture: the mix resampled and the capture encoded into a video file
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  # the player's 3-D device: Irrlicht on X11 with OpenGL (Mesa) or its software renderer
  libirrlicht-dev libx11-dev libgl-dev libgl1-mesa-dri
  # props and sets load real meshes in the tests: Irrlicht's sample media and assimp's models
  libirrlicht-doc assimp-testmodels
  # caption text: FreeType; the text tests read glyph metrics with python3-freetype, build font
  # collections with python3-fonttools and read drawn text back with tesseract
  libfreetype-dev python3-freetype python3-fonttools
  tesseract-ocr tesseract-ocr-eng tesseract-ocr-jpn
  # the player program's windows and dialogs, the component layer and its host programs:
  # wxWidgets with its web view on GTK 3 (X11), GLib; xdotool drives their GUI tests
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libgtk-3-dev libglib2.0-dev xdotool
  # the player program opens its log and the online page through the desktop's opener
  xdg-utils
  # the player program detects a script file's encoding; the command cross-checks it in tests
  libuchardet-dev uchardet
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
