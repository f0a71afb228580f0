#!/usr/bin/env bash
# Rendering benchmark: open-to-visible time of large documents in the program
# (1 MB and 10 MB Markdown with formulas and code, a 100,000-line code file, a
# 50,000-row CSV) beside the bare render of the same text by the same renderers
# in Node, with the ratios, the web process's memory and how long the page's
# main thread was blocked. Prints figures; it is not a test.
#   bench/render.sh [BUILD_DIR]     (default: build; RUNS=1, OPEN_TIMEOUT=300 s per
#   document; SCALE=0.01 makes every document that much smaller, for a quick check;
#   ONLY=csv, markdown, code or a document's file name measures just that)
# Needs the target tovrin built in BUILD_DIR. Runs under its own Xvfb and
# session bus. The 10 MB document takes minutes on each side.
set -euo pipefail
exec "$(dirname "$0")/run-in-program.sh" render.mjs "$@"
