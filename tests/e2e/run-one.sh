#!/usr/bin/env bash
# Runs one end-to-end test file on its own X display and session bus. The
# accessibility bus is kept out: its registry daemon would outlive the session
# bus and hold the output open.
set -euo pipefail
export NO_AT_BRIDGE=1 GTK_A11Y=none
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node --test --test-reporter=spec "$@"
