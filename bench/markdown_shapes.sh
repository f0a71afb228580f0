#!/usr/bin/env bash
# Markdown shapes benchmark: documents whose shape once held the page (100,000
# headings, a table of 20,000 columns, 30,000 footnotes, 10 MB of short parts
# dense with formulas), each opened in a fresh program: the page's longest
# block, the slowest script round trip and click, the time to the first screen
# and to all in, and the web process's peak memory; the formula document is
# then scrolled from top to bottom, each stop awaited until its formulas are
# typeset. Prints figures; it is not a test.
#   bench/markdown_shapes.sh [BUILD_DIR]     (default: build; ONLY=headings,
#   table, footnotes or formulas; SCALE=0.1 for a quick check; TIMEOUT_S=240;
#   SCROLL_STEPS=60)
# Needs the target tovrin built in BUILD_DIR. Runs under its own Xvfb and
# session bus.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
exec "$(dirname "$0")/run-in-program.sh" markdown_shapes.mjs "$@"
