#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: the native
# unit tests, the front-end unit tests and the end-to-end tests on the real
# program under Xvfb.
#   scripts/test.sh     (no arguments)
set -euo pipefail
. "$(dirname "$0")/cli.sh"; cli_args 0 "$@"
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
# The end-to-end tests drive a real window on a shared, sometimes busy machine:
# a test that fails is run once more, and its first failure stays in the log.
ctest --output-on-failure --timeout 900 --repeat until-pass:2 -j"$(nproc)"
