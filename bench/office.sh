#!/usr/bin/env bash
# Office benchmark: generated documents of five kinds, two of each (a Word
# document of about 100 pages, a 1000 × 60 workbook, a 50-slide
# presentation, a workbook of 50,001 × 10 and a Word table of 3,000 × 8, both
# shown in part), each opened in the program to its first paper shown, first
# and second of its kind, with the longest block of the page and the longest
# round trip meanwhile, beside the floor in the same web view (the bytes read
# through the bridge, the same conversion in a worker of a bare page and the
# first paper put in there) and the same conversion alone in Node, with the
# ratios. Prints figures; it is not a test.
#   bench/office.sh [BUILD_DIR]     (RUNS=3 openings of each)
# Needs the targets tovrin and bare_window built in BUILD_DIR.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
if [[ ! -x $build/bench/bare_window ]]; then
  echo "missing $build/bench/bare_window: build the target bare_window first" >&2
  exit 1
fi
exec "$here/run-in-program.sh" office.mjs "$build"
