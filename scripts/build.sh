#!/usr/bin/env bash
# Configures and builds everything into build/ (the program is build/tovrin).
#   scripts/build.sh     (no arguments)
set -euo pipefail
. "$(dirname "$0")/cli.sh"; cli_args 0 "$@"
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
