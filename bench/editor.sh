#!/usr/bin/env bash
# Editing benchmark: time to editable and keystroke-to-next-frame latency
# (median and worst of 50 typed characters) for a 1 MB Markdown document and a
# 10 MB, 200,000-line code file, in the real program beside a bare editor with
# the same CodeMirror setup in the same web view, with the ratios. Prints
# figures; it is not a test.
#   bench/editor.sh [BUILD_DIR]     (default: build; SCALE=0.1 makes the documents
#   that much smaller, for a quick check)
# Needs the target tovrin built in BUILD_DIR. Runs under its own Xvfb and session bus.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
exec "$(dirname "$0")/run-in-program.sh" editor.mjs "$@"
