#!/usr/bin/env bash
# Pictures that take the window away (SVG entities that unfold, a costly SVG
# filter, a 20000² PNG, alone, inside Markdown and in a drawio diagram) and a PDF page scanned in A3
# at 600 dpi, each opened in a freshly started program. Prints the longest
# block of the page, the slowest round trip to it, a click's delay, the web
# process's peak memory and what the view shows. Prints figures; it is not a
# test.
#   bench/pictures.sh [BUILD_DIR]     (default: build; WATCH=20 seconds per
#   case at most; SETTLE=5 seconds more once the view shows something;
#   KILL_MIB=4096 stops a web process growing past it;
#   CALIBRATE=1 measures PNG pictures of 35 to 400 million pixels instead;
#   ONLY=a,b the cases whose names contain a or b; FILES=x.svg:y.png measures
#   those files too, ONLY=files those alone)
# Needs the target tovrin built in BUILD_DIR.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/run-in-program.sh" pictures.mjs "${1:-$here/../build}"
