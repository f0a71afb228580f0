#!/usr/bin/env bash
# PDF benchmark: a generated 500-page PDF opened in the program to its first
# page drawn, beside pdf.js drawing that page alone in a bare page of the same
# web view (bench/bare_window); then a scroll from the first page to the last
# with the web process's peak memory and its memory at the end. Prints
# figures; it is not a test.
#   bench/pdf.sh [BUILD_DIR]     (RUNS=3 openings on each side; PAGES=500)
# Needs the targets tovrin and bare_window built in BUILD_DIR.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
case ${1:-} in
  -h | --help)
    sed -n '2,8s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  -*)
    echo "unknown option: $1 (see --help)" >&2
    exit 2
    ;;
esac
[[ $# -le 1 ]] || { echo "too many arguments (see --help)" >&2; exit 2; }
. "$here/../scripts/node-env.sh"
build=$(cd "${1:-$here/../build}" && pwd)
for file in "$build/tovrin" "$build/bench/bare_window"; do
  if [[ ! -x $file ]]; then
    echo "missing $file: build the targets tovrin and bare_window first" >&2
    exit 1
  fi
done
export NO_AT_BRIDGE=1 GTK_A11Y=none
quiet='^$|^dbus-daemon|SpiRegistry daemon|Failed to launch bus|xdg-desktop-portal|^\[[WE]\]\[|max threads value|Gtk-WARNING|portal'
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/pdf.mjs" "$build" \
  2> >(grep --line-buffered -v -E "$quiet" >&2)
