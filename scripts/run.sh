#!/usr/bin/env bash
# Installs what is missing, builds and starts Rastrel, with the demo map
# service on loopback (RASTREL_NO_DEMO=1 leaves it out).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [ "${RASTREL_NO_DEMO:-0}" = 1 ]; then bash scripts/install-deps.sh; else bash scripts/install-deps.sh --with-demo; fi
bash scripts/build.sh
BUILD_DIR=${RASTREL_BUILD_DIR:-build}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under the offscreen platform." >&2
  export QT_QPA_PLATFORM=offscreen
fi
if [ "${RASTREL_NO_DEMO:-0}" != 1 ]; then
  # The first run lists the demo beside the shipped services; a failure
  # here only leaves the demo out.
  if definition=$(bash scripts/demo-map.sh start); then
    export RASTREL_DEMO_DEFINITION="$definition"
  else
    echo "The demo map service did not start; Rastrel starts without it." >&2
  fi
fi
exec "$BUILD_DIR/bin/rastrel" "$@"
