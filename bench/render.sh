#!/usr/bin/env bash
# Rendering benchmark: large documents (1 MB and 10 MB Markdown with formulas
# and code, a 100,000-line code file, a 50,000-row CSV) opened in the program:
# open to the first screen painted, open to everything inserted, a switch to
# another tab and back, the longest block of the page's main thread; beside
# them the floor (the file read through the bridge plus the bare render of the
# first screenful in Node) and the bare render of the whole document, with the
# ratios, and the web process's memory. Prints figures; it is not a test.
#   bench/render.sh [BUILD_DIR]     (default: build; RUNS=1; OPEN_TIMEOUT=300 s to
#   the first screen, ALL_IN_TIMEOUT=120 s more to everything inserted; SCALE=0.01
#   makes every document that much smaller, for a quick check; ONLY=csv, markdown,
#   code or a document's file name measures just that)
# Needs the target tovrin built in BUILD_DIR. Runs under its own Xvfb and
# session bus. The 10 MB document takes minutes on each side.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
exec "$(dirname "$0")/run-in-program.sh" render.mjs "$@"
