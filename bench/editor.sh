#!/usr/bin/env bash
# Editing benchmark: time to editable and keystroke-to-next-frame latency
# (median and worst of 50 typed characters) for a 1 MB Markdown document and a
# 10 MB, 200,000-line code file, in the real program beside a bare editor with
# the same CodeMirror setup in the same web view, with the ratios. Prints
# figures; it is not a test.
#   bench/editor.sh [BUILD_DIR]     (default: build; SCALE=0.1 makes the documents
#   that much smaller, for a quick check)
# Needs the target tovrin built in BUILD_DIR. Runs under its own Xvfb and session bus.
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
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/editor.mjs" "$build" \
  2> >(grep --line-buffered -v -E "$quiet" >&2)
