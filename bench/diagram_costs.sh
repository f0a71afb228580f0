#!/usr/bin/env bash
# Diagram costs: the diagram library alone, in a bare page of the program's web
# view, parsing and drawing blocks of each kind at a range of sizes; prints the
# longest delay of the page for each (the table the bounds of diagram blocks
# in web/view/diagramCost.ts are calibrated from). Prints figures; it is not a
# test.
#   bench/diagram_costs.sh [BUILD_DIR]     (default: build)
#   ONLY=flowchart,class   measures just those kinds (flowchart, class, state,
#                          er, mindmap, sequence, gantt, timeline, git, journey,
#                          pie, requirement, c4, block, packet, architecture,
#                          sankey, xychart, quadrant, kanban)
#   REPS=2                 runs of each case, the fastest kept
# Needs the target bare_window built in BUILD_DIR.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
if [[ ! -x $build/bench/bare_window ]]; then
  echo "missing $build/bench/bare_window: build the target bare_window first" >&2
  exit 1
fi
exec "$here/run-in-program.sh" diagram_costs.mjs "$build"
