#!/usr/bin/env bash
# Boards too large to draw: generated drawio and Scapple files each handed to a
# freshly started program, with the longest time the page could not answer
# and the web process's peak memory. Prints figures; it is not a test.
#   bench/boards.sh [--build DIR] [--beside PROGRAM] [CASE...]
# --beside runs every case in another build of the program too (one from
# before the bounds, say) and prints the ratios. CASE is KIND:N, KIND one of
#   drawio:N          a diagram of N cells on one page (the next odd number)
#   drawio-html:N     the same with labels drawn as HTML
#   drawio-pages:N    N pages of 199 cells each
#   drawio-stencils:N 999 cells, each shaped by a stencil inflating to N KiB
#   drawio-labels:N   999 cells, each labelled with N KiB of words
#   drawio-bomb:N     one compressed page whose text inflates to N MiB
#   scap:N            a Scapple board of N notes
#   scap-ranges:N     400 notes, each naming the ids 0-399 N times over
# Default: drawio:2000 drawio:5000 drawio:20000 drawio-bomb:800
# drawio-stencils:1024 drawio-labels:10 scap:100000 scap-ranges:4000.
# MEM_CAP (MiB, default 4000) stops a web process that grows past it; LIMIT
# (s, default 180) gives up on a board not shown by then.
set -euo pipefail
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build
cases=()
while (($#)); do
  case $1 in
    -h | --help)
      usage
      exit 0
      ;;
    --build)
      build=${2:?--build needs a folder}
      shift 2
      ;;
    --beside)
      BESIDE=$(realpath "${2:?--beside needs a program}")
      export BESIDE
      shift 2
      ;;
    drawio:[0-9]* | drawio-html:[0-9]* | drawio-pages:[0-9]* | drawio-stencils:[0-9]* | drawio-labels:[0-9]* | drawio-bomb:[0-9]* | scap:[0-9]* | scap-ranges:[0-9]*)
      cases+=("$1")
      shift
      ;;
    *)
      { echo "${0##*/}: unknown argument: $1"; echo; usage; } >&2
      exit 2
      ;;
  esac
done
build=$(cd "$build" && pwd)
# The cases go by the environment: the runner takes no arguments beyond the build.
BOARD_CASES="${cases[*]}" exec "$here/run-in-program.sh" boards.mjs "$build"
