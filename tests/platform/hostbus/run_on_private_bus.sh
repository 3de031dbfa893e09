#!/bin/sh
# Runs a test program on a session bus of its own, so tests never meet the
# user's bus and every host they start ends with it.
# Usage: run_on_private_bus.sh <bus config> <program> [args...]
config="$1"
shift
exec dbus-run-session --config-file="$config" -- env RASTREL_PRIVATE_BUS=1 "$@"
