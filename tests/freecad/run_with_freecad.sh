#!/bin/sh
# Runs a test program that needs FreeCAD; without FreeCAD the test is
# skipped (exit 77) with the reason.
if ! command -v freecad >/dev/null 2>&1; then
  echo "SKIP: FreeCAD is not installed (scripts/install-deps.sh --with-tests)"
  exit 77
fi
exec "$@"
