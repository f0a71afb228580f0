#!/usr/bin/env bash
# Runs one end-to-end test file on its own X display and session bus. The bus
# starts no service on demand, and the accessibility bus is kept out, so no
# helper daemon outlives the test and holds its output open.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/node-env.sh"
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
exec dbus-run-session --config-file="$here/session-bus.conf" -- \
  "$here/with-display.sh" node --test --test-reporter=spec "$@"
