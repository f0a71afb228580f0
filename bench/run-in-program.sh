#!/usr/bin/env bash
# Runs one of the in-program benchmark scripts (bench/NAME.mjs) against the
# built program, under its own Xvfb and session bus (one that starts no service
# on demand), with the desktop noise of both filtered out of its error output.
# The script finds a temporary folder of its own in BENCH_WORK, removed after.
#   bench/run-in-program.sh NAME.mjs [BUILD_DIR]     (default: build)
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 2 "$@"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/node-env.sh"
script=${1:?usage: run-in-program.sh NAME.mjs [BUILD_DIR]}
build=$(cd "${2:-$here/../build}" && pwd)
if [[ ! -x $build/tovrin ]]; then
  echo "missing $build/tovrin: build the target tovrin first" >&2
  exit 1
fi
BENCH_WORK=$(mktemp -d)
export BENCH_WORK
trap 'rm -rf "$BENCH_WORK"' EXIT
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
quiet='^$|^dbus-daemon|SpiRegistry daemon|Failed to launch bus|xdg-desktop-portal|^\[[WE]\]\[|max threads value|Gtk-WARNING|portal'
dbus-run-session --config-file="$here/../tests/e2e/session-bus.conf" -- \
  xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/$script" "$build" \
  2> >(grep --line-buffered -v -E "$quiet" >&2)
