#!/usr/bin/env bash
# Installs what is missing, builds and starts Rastrel, with the demo map
# service on loopback (RASTREL_NO_DEMO=1 leaves it out). When no CAD host is
# on the session bus, the reference host (rastrel-cadhost --platform acad, an
# empty drawing centred on the demo area, RASTREL_HOST_CENTRE=x,y,width) is
# started first; when there is no session bus at all, one is started for
# both. Whatever the script started ends when Rastrel ends.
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

# Everything started here ends with Rastrel: the reference host, the demo
# map service, and the session bus when dbus-run-session started one above
# (it ends the bus once this script ends).
host_pid=
demo_started=
cleanup() {
  if [ -n "$host_pid" ]; then
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  if [ -n "$demo_started" ]; then bash scripts/demo-map.sh stop >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! cad_host_running; then
  # Centred on the demo area (1992 system), 3 km across, unless told otherwise.
  centre=${RASTREL_HOST_CENTRE:-640000,490000,3000}
  echo "No CAD host on the session bus: starting rastrel-cadhost --platform acad --centre $centre." >&2
  "$BUILD_DIR/bin/rastrel-cadhost" --platform acad --centre "$centre" &
  host_pid=$!
  for _ in $(seq 1 100); do
    cad_host_running && break
    kill -0 "$host_pid" 2>/dev/null || { echo "rastrel-cadhost did not start." >&2; host_pid=; exit 1; }
    sleep 0.1
  done
fi
if [ "${RASTREL_NO_DEMO:-0}" != 1 ]; then
  # The first run lists the demo beside the shipped services; a failure
  # here only leaves the demo out.
  # One that already answers was started by someone else and stays.
  demo_url="http://127.0.0.1:${RASTREL_DEMO_PORT:-47811}/cgi-bin/mapserv?SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.1.1"
  demo_was_up=
  curl -fsS -o /dev/null --max-time 3 "$demo_url" 2>/dev/null && demo_was_up=1
  if definition=$(bash scripts/demo-map.sh start); then
    [ -n "$demo_was_up" ] || demo_started=1
    export RASTREL_DEMO_DEFINITION="$definition"
  else
    echo "The demo map service did not start; Rastrel starts without it." >&2
  fi
fi
"$BUILD_DIR/bin/rastrel" "$@"
