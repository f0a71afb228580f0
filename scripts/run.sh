#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application. Paths given as
# arguments open as documents.
#   scripts/run.sh [FILE...]
set -euo pipefail
. "$(dirname "$0")/cli.sh"; cli_args any "$@"
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting under a virtual X server (Xvfb)." >&2
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" build/tovrin "$@"
fi
exec build/tovrin "$@"
