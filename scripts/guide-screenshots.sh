#!/usr/bin/env bash
# Makes the user guide's pictures (data/guide/*.png) from the program's real
# windows, in Polish and in English, under Xvfb: the guide test builds each
# window as its command shows it and writes what it shows. Run it after a
# change of a window and commit the pictures with the change.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=${RASTREL_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" --target guide_tests
out=$PWD/data/guide
mkdir -p "$out"
rm -f "$out"/*.png
run=("$BUILD_DIR/tests/bin/guide_tests" --gtest_filter='GuidePictures.*')
# Private settings and data folders: the pictures show the shipped
# definitions and catalogue, never the user's own.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
export RASTREL_GUIDE_SHOTS=$out LANG=C.UTF-8
if command -v xvfb-run > /dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
else
  QT_QPA_PLATFORM=offscreen "${run[@]}"
fi
ls -l "$out"
