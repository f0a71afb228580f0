#!/usr/bin/env bash
# Crowds benchmark: many tabs and a flooded folder in the real program. For
# 20,000 files handed over at once, a restore of 20,000 and of 50,000 stored
# tabs, and a folder open in the tree (the active document's) receiving
# 100,000 new files: the page's longest block (bench/program.mjs's probe),
# the slowest round trip of a script call through the driver, the time to the
# document shown, and the web process's peak memory, beside one file handed
# over (ratios). Prints figures; it is not a test.
#   bench/crowds.sh [BUILD_DIR]     (default: build; ONLY=handover|restore|flood,
#                                    HANDOVER=20000 RESTORE=1,20000,50000 FLOOD=100000)
# Needs the target tovrin built in BUILD_DIR. Runs under its own Xvfb and
# session bus; the generated files live in a temporary folder.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
exec "$(dirname "$0")/run-in-program.sh" crowds.mjs "$@"
