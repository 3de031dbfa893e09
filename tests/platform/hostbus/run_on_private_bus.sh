#!/bin/sh
# Runs a test program on a session bus of its own, so tests never meet the
# user's bus and every host they start ends with it. The hosts publish
# their test objects only there (RASTREL_TEST_HOOKS=1).
# Usage: run_on_private_bus.sh <bus config> <program> [args...]
config="$1"
shift
# Exported before the bus starts, so that hosts it activates have it too.
export RASTREL_TEST_HOOKS=1
exec dbus-run-session --config-file="$config" -- env RASTREL_PRIVATE_BUS=1 "$@"
