#!/usr/bin/env bash
# Installs what is missing, builds and starts Rastrel.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${RASTREL_BUILD_DIR:-build}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under the offscreen platform." >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "$BUILD_DIR/bin/rastrel" "$@"
