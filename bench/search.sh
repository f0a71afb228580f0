#!/usr/bin/env bash
# Content search benchmark: in the program, the last keystroke of a query to
# the count shown, and the longest time the page could not answer, for a 10 MB
# Markdown document and a 100,000-line code file (most of both not yet in the
# page when searched), beside the bare scan of the same text in Node, with the
# ratios; stepping to the last match of the code file; and a rare word near the
# end of a 10 MB document searched while it is still arriving: the time to the
# right count and to the match in view. Prints figures; it is not a test.
#   bench/search.sh [BUILD_DIR]     (default: build; ONLY=large.md, long.js or parts.md measures one)
#   BEFORE=OTHER_BUILD/tovrin bench/search.sh   also runs an earlier program on the last case, side by side
# Needs the target tovrin built in BUILD_DIR. Runs under its own Xvfb and
# session bus; the 10 MB document takes minutes to render first.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
exec "$(dirname "$0")/run-in-program.sh" search.mjs "$@"
