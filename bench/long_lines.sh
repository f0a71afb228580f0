#!/usr/bin/env bash
# Long lines in Markdown code blocks and CSV cells: in the real program, a
# Markdown file with one long fenced line and a CSV file with one long cell,
# each ending in a word found nowhere else, at 23,000 characters and at 1 MiB.
# For each: the time from handing the file over to its text in the page, the
# longest time the page could not answer meanwhile, the characters of the long
# line the page shows, and the search for the tail word: the count it shows
# and whether the match lands in view. Prints figures; it is not a test.
#   bench/long_lines.sh [BUILD_DIR]     (default: build)
# Needs the target tovrin built in BUILD_DIR.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/run-in-program.sh" long_lines.mjs "${1:-$here/../build}"
