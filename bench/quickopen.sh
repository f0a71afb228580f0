#!/usr/bin/env bash
# Quick open benchmark: the scan benchmark's tree (100,000 files) opened in the
# real program, quick open shown over it, and keystrokes typed into it: time to
# the list redrawn and the longest time the page could not answer, beside the
# bare cost of scoring the same names in Node. Prints figures and ratios; it
# is not a test.
#   bench/quickopen.sh [BUILD_DIR]     (default: build)
# Needs the target tovrin built in BUILD_DIR. Runs under its own Xvfb and
# session bus.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
if [[ ! -x $build/tovrin ]]; then
  echo "missing $build/tovrin: build it first" >&2
  exit 1
fi
. "$here/../scripts/node-env.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_scan_tree.py" "$work/tree" --needle

export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
quiet='^$|^dbus-daemon|SpiRegistry daemon|Failed to launch bus|xdg-desktop-portal|^\[[WE]\]\[|max threads value|Gtk-WARNING|portal'
dbus-run-session --config-file="$here/../tests/e2e/session-bus.conf" -- \
  xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/quickopen.mjs" "$build" "$work/tree" "$work" \
  2> >(grep --line-buffered -v -E "$quiet" >&2)
