#!/usr/bin/env bash
# Hostile PDFs: small files that ask for a great deal when drawn (long content
# streams, a 30000² picture, forms nested twenty deep, 50,000 pages in 8 MB),
# each opened in a freshly started program. Prints the web process's peak
# memory, the longest block of the page's main thread, whether the page still
# answers and what the view shows. Prints figures; it is not a test.
#   bench/pdf_hostile.sh [BUILD_DIR]     (default: build; WATCH=40 seconds per
#   file; KILL_MIB=4096 stops a web process growing past it; FILES=a.pdf:b.pdf
#   measures more files, ONLY=files those alone)
# Needs the target tovrin built in BUILD_DIR.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/run-in-program.sh" pdf_hostile.mjs "${1:-$here/../build}"
