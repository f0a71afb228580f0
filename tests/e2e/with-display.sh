#!/usr/bin/env bash
# Runs a command on a virtual X display of its own. The server picks a free
# display number itself (-displayfd), so two runs on one machine never meet on
# the same number, and it does not reset when its last client leaves, so a
# program started just as the previous one quits finds the display there.
set -euo pipefail
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${TOVRIN_SCREEN:-1600x1000x24}" -nolisten tcp -noreset \
  3>"$work/display" >"$work/log" 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 300); do
  [[ -s "$work/display" ]] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
  echo "Xvfb gave no display number in 30 s" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset XAUTHORITY
"$@"
