#!/usr/bin/env bash
# Runs one of the in-program benchmark scripts (bench/NAME.mjs) against the
# built program, under its own Xvfb and session bus, with the desktop noise of
# both filtered out of its error output.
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
export NO_AT_BRIDGE=1 GTK_A11Y=none
quiet='^$|^dbus-daemon|SpiRegistry daemon|Failed to launch bus|xdg-desktop-portal|^\[[WE]\]\[|max threads value|Gtk-WARNING|portal'
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/$script" "$build" \
  2> >(grep --line-buffered -v -E "$quiet" >&2)
