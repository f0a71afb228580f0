#!/usr/bin/env bash
# Puts first on PATH the node, npm and npx that the front end's build, tests and
# benchmarks run: the Node.js that scripts/setup.sh installed into tools/node when
# the machine's own was missing or too old, else the machine's own.
#   . scripts/node-env.sh             (from a bash script)
#   scripts/node-env.sh COMMAND...    (runs COMMAND so; for commands CMake runs)
tovrin_node_bin=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/node/node_modules/.bin
if [[ -x $tovrin_node_bin/node && :$PATH: != *:$tovrin_node_bin:* ]]; then
  export PATH=$tovrin_node_bin:$PATH
fi
unset tovrin_node_bin
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  # The first argument is the command; those after it are the command's own.
  . "$(dirname "$0")/cli.sh"
  [[ $# -eq 0 ]] || cli_args 1 "$1"
  exec "$@"
fi
