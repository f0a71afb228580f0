#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: the native
# unit tests, the front-end unit tests and the end-to-end tests on the real
# program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
ctest --output-on-failure --timeout 900 -j"$(nproc)"
