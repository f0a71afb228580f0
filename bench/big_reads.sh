#!/usr/bin/env bash
# Large documents read at once: FILES text files of MIB MiB each (40 and 50 by
# default) asked for by the page at the same moment; prints the peak resident
# memory of the program's native process and of its web process and the time
# until all are answered, beside Node reading the same files at once, with the
# ratios. Prints figures; it is not a test. Needs the target tovrin built in
# BUILD_DIR and FILES × MIB MiB free in the temporary folder.
#   bench/big_reads.sh [BUILD_DIR]     (default: build; FILES=40 MIB=50)
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
exec "$(dirname "$0")/run-in-program.sh" big_reads.mjs "$@"
