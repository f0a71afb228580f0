#!/usr/bin/env bash
# Code view benchmark: a generated 100,000-line file in the real program,
# scrolled to the end batch after batch; prints the time of each batch against
# the lines already in, with its ratio to the first; then, in a fresh program,
# go to line 100,000, 50,000 and 99,000: Enter to the line drawn, the longest
# block, the lines in the page and the web process's memory. Prints figures;
# it is not a test.
#   bench/codeview.sh [BUILD_DIR]     (BATCHES=90 at most, LIMIT_MS=15000 stops after a slower batch)
# Needs the target tovrin built in BUILD_DIR.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/run-in-program.sh" codeview.mjs "${1:-$here/../build}"
