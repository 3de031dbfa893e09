#!/usr/bin/env bash
# Installs what is missing, builds and starts Rastrel, with the demo map
# service on loopback (RASTREL_NO_DEMO=1 leaves it out). When no CAD host is
# on the session bus, the reference host (rastrel-cadhost --platform acad, an
# empty drawing) is started first and ended again when Rastrel ends; when
# there is no session bus at all, one is started for both.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=${RASTREL_BUILD_DIR:-build}
if [ -z "${RASTREL_RUN_BUILT:-}" ]; then
  if [ "${RASTREL_NO_DEMO:-0}" = 1 ]; then bash scripts/install-deps.sh; else bash scripts/install-deps.sh --with-demo; fi
  bash scripts/build.sh
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under the offscreen platform." >&2
  export QT_QPA_PLATFORM=offscreen
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  echo "No session bus found: starting one for Rastrel and the CAD host." >&2
  RASTREL_RUN_BUILT=1 exec dbus-run-session -- bash "$0" "$@"
fi

bus_names() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null || true
}
cad_host_running() { bus_names | grep -q '"org\.rastrel\.hostbus\.\(rot\|dde\)\.'; }

host_pid=
if ! cad_host_running; then
  echo "No CAD host on the session bus: starting rastrel-cadhost --platform acad." >&2
  "$BUILD_DIR/bin/rastrel-cadhost" --platform acad &
  host_pid=$!
  trap '[ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    cad_host_running && break
    kill -0 "$host_pid" 2>/dev/null || { echo "rastrel-cadhost did not start." >&2; exit 1; }
    sleep 0.1
  done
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
"$BUILD_DIR/bin/rastrel" "$@"
