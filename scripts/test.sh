#!/usr/bin/env bash
# Installs what is missing (test tools and map servers included), builds and
# runs every test. The tests start their own map servers and message buses
# on loopback and stop them again.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh --with-tests
bash scripts/build.sh
BUILD_DIR=${RASTREL_BUILD_DIR:-build}
cd "$BUILD_DIR"
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
