#!/usr/bin/env bash
# Office benchmark: a generated Word document of about 100 pages, a 1000 × 60
# workbook and a 50-slide presentation, each opened in the program to its
# first paper shown, beside the same conversion alone in Node, with the
# ratios. Prints figures; it is not a test.
#   bench/office.sh [BUILD_DIR]     (RUNS=3 openings of each)
# Needs the target tovrin built in BUILD_DIR.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
exec "$(dirname "$0")/run-in-program.sh" office.mjs "$@"
