#!/usr/bin/env bash
# Office benchmark: a generated Word document of about 100 pages, a 1000 × 60
# workbook and a 50-slide presentation, each opened in the program to its
# first paper shown, beside the same conversion alone in Node, with the
# ratios. Prints figures; it is not a test.
#   bench/office.sh [BUILD_DIR]     (RUNS=3 openings of each)
# Needs the target tovrin built in BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/node-env.sh"
build=$(cd "${1:-$here/../build}" && pwd)
if [[ ! -x $build/tovrin ]]; then
  echo "missing $build/tovrin: build the target tovrin first" >&2
  exit 1
fi
export NO_AT_BRIDGE=1 GTK_A11Y=none
quiet='^$|^dbus-daemon|SpiRegistry daemon|Failed to launch bus|xdg-desktop-portal|^\[[WE]\]\[|max threads value|Gtk-WARNING|portal'
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/office.mjs" "$build" \
  2> >(grep --line-buffered -v -E "$quiet" >&2)
