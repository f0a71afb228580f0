#!/usr/bin/env bash
# Folder tree benchmark: the scan benchmark's tree (100,000 files in 10,000
# folders, plus one file named with the tree's only "z") opened in the real
# program, beside scan_tree + JSON alone, and the filter typed over it. Prints
# figures and ratios; it is not a test.
#   bench/tree.sh [BUILD_DIR]     (default: build; RUNS=5 for the scan alone)
# Needs the targets tovrin and tovrin_scan_bench built in BUILD_DIR. Runs
# under its own Xvfb and session bus.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${RUNS:-5}
for program in "$build/tovrin" "$build/bench/tovrin_scan_bench"; do
  if [[ ! -x $program ]]; then
    echo "missing $program: build it first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/tree
python3 "$here/make_scan_tree.py" "$root" --needle
"$build/bench/tovrin_scan_bench" json "$root" 1 >/dev/null  # warm the cache
scan_json=$("$build/bench/tovrin_scan_bench" json "$root" "$runs" | sed -E 's/.*median ([0-9.]+) ms.*/\1/')

export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory SCAN_JSON_MS=$scan_json
quiet='^$|^dbus-daemon|SpiRegistry daemon|Failed to launch bus|xdg-desktop-portal|^\[[WE]\]\[|max threads value|Gtk-WARNING|portal'
dbus-run-session --config-file="$here/../tests/e2e/session-bus.conf" -- \
  xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/tree.mjs" "$build" "$root" \
  2> >(grep --line-buffered -v -E "$quiet" >&2)
