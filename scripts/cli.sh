#!/usr/bin/env bash
# The command line of the project's shell scripts. Each sources this first,
# before it changes folder or does anything else, and states how many plain
# arguments it takes:
#   . "$(dirname "$0")/../scripts/cli.sh"; cli_args MAX "$@"    (MAX a number, or "any")
# "--help" (or "-h") prints the script's usage, the comment block at its top,
# and ends it with status 0. An option it does not know (anything else that
# begins with "-"), or a plain argument beyond MAX, prints the usage to
# standard error and ends it with status 2, so that no such argument is ever
# taken for a folder to fill or a file to open. Run by itself this file takes
# no arguments and does nothing.

# The comment block at the top of the running script, without its "#" marks.
cli_usage() {
  awk 'NR == 1 && /^#!/ { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
}

cli_refuse() {
  echo "${0##*/}: $1" >&2
  echo >&2
  cli_usage >&2
  exit 2
}

cli_args() {
  local max=$1 plain=0 arg
  shift
  for arg in "$@"; do
    case $arg in
      --help | -h)
        cli_usage
        exit 0
        ;;
      -?*) cli_refuse "unknown option: $arg" ;;
    esac
    plain=$((plain + 1))
    if [[ $max != any ]] && ((plain > max)); then
      cli_refuse "unexpected argument: $arg"
    fi
  done
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  cli_args 0 "$@"
fi
