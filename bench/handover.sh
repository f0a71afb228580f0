#!/usr/bin/env bash
# Hand-over benchmark: many files handed to the running program at once (one
# Markdown file, 2,000 small ones, 40 large ones): time to the last one shown,
# the longest time the page could not answer, a click's delay, and the peak
# memory of the web process and of the program, beside the single file.
# Prints figures and ratios; it is not a test.
#   bench/handover.sh [BUILD_DIR]     (default: build; COUNT=2000 LARGE=40 LARGE_MB=25)
# Needs the target tovrin built in BUILD_DIR. Runs under its own Xvfb and
# session bus; the generated files live in a temporary folder.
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

export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
quiet='^$|^dbus-daemon|SpiRegistry daemon|Failed to launch bus|xdg-desktop-portal|^\[[WE]\]\[|max threads value|Gtk-WARNING|portal'
dbus-run-session --config-file="$here/../tests/e2e/session-bus.conf" -- \
  xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/handover.mjs" "$build" "$work" \
  2> >(grep --line-buffered -v -E "$quiet" >&2)
