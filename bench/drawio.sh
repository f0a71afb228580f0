#!/usr/bin/env bash
# drawio benchmark: a generated diagram of 2,000 cells opened in the program to
# the diagram drawn, beside the diagram library drawing the same file in a bare
# page of the same web view (bench/bare_window). Prints figures; it is not a test.
#   bench/drawio.sh [BUILD_DIR]     (RUNS=3 openings on each side)
# Needs the targets tovrin and bare_window built in BUILD_DIR.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
if [[ ! -x $build/bench/bare_window ]]; then
  echo "missing $build/bench/bare_window: build the target bare_window first" >&2
  exit 1
fi
exec "$here/run-in-program.sh" drawio.mjs "$build"
