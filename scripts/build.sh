#!/usr/bin/env bash
# Configures and builds everything into build/ (the program is build/tovrin).
#   scripts/build.sh     (no arguments; JOBS=N builds N at a time, default: all cores)
set -euo pipefail
. "$(dirname "$0")/cli.sh"; cli_args 0 "$@"
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}"
