#!/usr/bin/env bash
# Starts FreeCAD with Rastrel's bridge on the current session bus, so that
# Rastrel finds it as a CAD program: scripts/freecad.sh [FILE.FCStd].
# Installs FreeCAD and python3-dbus first when they are missing.
# RASTREL_FREECAD_UNITS=mm makes drawing units millimetres (default metres);
# RASTREL_FREECAD_INPUT=FILE answers point requests from a script (the
# reference host's --input syntax). Without a document, or with one that
# holds no rasters yet, FreeCAD shows the place the reference host starts
# on: RASTREL_HOST_CENTRE=X,Y[,WIDTH], default 640000,490000,3000 (E, N of
# the 1992 system, 3 km across).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${RASTREL_BUILD_DIR:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$root/$BUILD_DIR" ;; esac

if ! command -v freecad >/dev/null 2>&1 || ! python3 -c 'import dbus.mainloop.glib' >/dev/null 2>&1; then
  bash "$root/scripts/install-deps.sh" --with-freecad
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  echo "No session bus: start FreeCAD from your desktop session, where Rastrel runs too." >&2
  exit 1
fi
bridge=${RASTREL_FREECAD_BRIDGE_DIR:-}
if [ -z "$bridge" ]; then
  for d in "$BUILD_DIR/bin/freecad" "$root/tools/freecad"; do
    if [ -f "$d/rastrel_start.py" ]; then bridge=$d; break; fi
  done
fi
if [ -z "$bridge" ] || [ ! -f "$bridge/rastrel_start.py" ]; then
  echo "Rastrel's FreeCAD bridge (rastrel_start.py) was not found." >&2
  exit 1
fi
for f in "$@"; do
  [ -f "$f" ] || { echo "No such document: $f" >&2; exit 1; }
done
export RASTREL_FREECAD_BRIDGE_DIR="$bridge"
export RASTREL_FREECAD_CENTRE="${RASTREL_HOST_CENTRE:-640000,490000,3000}"
# FreeCAD's start page is a web view, whose sandbox refuses to run as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
exec freecad "$bridge/rastrel_start.py" "$@"
