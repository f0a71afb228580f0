#!/usr/bin/env bash
# Hand-over benchmark: many files handed to the running program at once (one
# Markdown file, 2,000 small ones, 40 large ones): time to the last one shown,
# the longest time the page could not answer, a click's delay, and the peak
# memory of the web process and of the program, beside the single file.
# Prints figures and ratios; it is not a test.
#   bench/handover.sh [BUILD_DIR]     (default: build; COUNT=2000 LARGE=40 LARGE_MB=25)
# Needs the target tovrin built in BUILD_DIR. Runs under its own Xvfb and
# session bus; the generated files live in a temporary folder.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
exec "$(dirname "$0")/run-in-program.sh" handover.mjs "$@"
