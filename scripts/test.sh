#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: the native
# unit tests, the front-end unit tests and the end-to-end tests on the real
# program under Xvfb. An end-to-end test that fails is run once more; the ones
# that passed only then are named at the end, before the count of the tests
# passed and failed. Native and unit tests run once. The status is 0 only when
# every test passed.
#   scripts/test.sh     (no arguments; JOBS=N runs N at a time, default: all cores)
set -euo pipefail
. "$(dirname "$0")/cli.sh"; cli_args 0 "$@"
cd "$(dirname "$0")/.."
export JOBS=${JOBS:-$(nproc)}
scripts/setup.sh
scripts/build.sh
cd build

# ctest writes the names of the tests that failed in its last run here.
failed_log=Testing/Temporary/LastTestsFailed.log
failed_names() { [[ -f $failed_log ]] && sed -n 's/^[0-9]*://p' "$failed_log" || true; }
listed_names() { ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p'; }

rm -f "$failed_log"
status=0
ctest --output-on-failure --timeout 900 -j"$JOBS" || status=$?
mapfile -t failed < <(failed_names)
if ((status != 0 && ${#failed[@]} == 0)); then
  echo "ctest ended with status $status without a test failing" >&2
  exit "$status"
fi

# The end-to-end tests drive a real window on a shared, sometimes busy machine:
# one that failed runs once more, and its first failure stays in the log above.
mapfile -t end_to_end < <(listed_names -L e2e)
retry=()
final=()
for name in "${failed[@]}"; do
  if printf '%s\n' "${end_to_end[@]}" | grep -qxF -- "$name"; then retry+=("$name"); else final+=("$name"); fi
done
passed_on_retry=()
if ((${#retry[@]} > 0)); then
  echo
  echo "Running once more the end-to-end tests that failed: ${retry[*]}"
  pattern=$(printf '%s\n' "${retry[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd '|')
  rm -f "$failed_log"
  ctest --output-on-failure --timeout 900 -R "^(${pattern})\$" || true
  mapfile -t still < <(failed_names)
  for name in "${retry[@]}"; do
    if printf '%s\n' "${still[@]}" | grep -qxF -- "$name"; then final+=("$name"); else passed_on_retry+=("$name"); fi
  done
fi

total=$(listed_names | wc -l)
echo
if ((${#passed_on_retry[@]} > 0)); then
  echo "Passed only on a retry (each a fault to find): ${passed_on_retry[*]}"
fi
if ((${#final[@]} > 0)); then
  echo "Failed: ${final[*]}"
fi
echo "$((total - ${#final[@]})) passed, ${#final[@]} failed of $total tests"
((${#final[@]} == 0))
