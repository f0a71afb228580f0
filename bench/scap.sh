#!/usr/bin/env bash
# Scapple benchmark: a generated whiteboard of 5,000 notes and 10,000 links
# opened in the program to the board drawn, beside renderScapSvg alone in
# Node, with the ratio, and the same SVG drawn alone in a bare page of the
# web view. Prints figures; it is not a test.
#   bench/scap.sh [BUILD_DIR]     (RUNS=5 openings)
# Needs the targets tovrin and bare_window built in BUILD_DIR.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
exec "$(dirname "$0")/run-in-program.sh" scap.mjs "$@"
