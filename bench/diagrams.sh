#!/usr/bin/env bash
# Diagram benchmark: Markdown documents whose diagram blocks froze the page (a
# Gantt chart of 182 characters spanning millions of days, a flowchart of 499
# edges, mind maps of 300, 1,000 and 3,000 nodes), one of twenty blocks of
# ordinary size, the ordinary blocks once refused (a flowchart of 100 nodes, a
# class diagram of 40 classes of 6 fields, a Gantt roadmap of 30 tasks of a
# year) and one block of each costly kind just within the budget the program
# draws by itself, each opened in a fresh program: the longest block of the
# page's main thread and round trip, the time to the first screen's blocks and
# to every block drawn or failed (scrolling to each) and the web process's
# peak memory; beside the bare diagram library drawing the same sources in a
# bare page of the same web view, with the ratios. Prints figures; it is not
# a test.
#   bench/diagrams.sh [BUILD_DIR]     (default: build)
#   ONLY=gantt,mindmap300   measures just those documents (gantt, edges499,
#                           moderate20, flowchart100, class40, roadmap,
#                           mindmap300, mindmap1000, mindmap3000, atBounds)
#   BARE=0                  leaves out the bare library
#   TIMEOUT=900             seconds after which a document is cut short
# Needs the targets tovrin and bare_window built in BUILD_DIR. The bare library
# (and a program without bounds) takes minutes on the large mind maps.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
if [[ ! -x $build/bench/bare_window ]]; then
  echo "missing $build/bench/bare_window: build the target bare_window first" >&2
  exit 1
fi
exec "$here/run-in-program.sh" diagrams.mjs "$build"
