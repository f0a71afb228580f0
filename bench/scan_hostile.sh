#!/usr/bin/env bash
# Folder scan on trees without a natural end, where only the scan's entry
# budget bounds the work: a folder holding a link to "/", and nine folders that
# each link to the eight others (every chain of distinct folders is a path of
# its own). For each, in one process per figure: the scan's node count, the
# scan with its JSON reply and with the listing the page asks for (time, bytes,
# peak memory), and next to it the unbounded walk of `find -L` over the same
# tree, stopped after LIMIT seconds. Then each tree opened in the real program
# (bench/scan_hostile.mjs, under its own Xvfb and session bus): the scan
# through the bridge alone beside the folder opened to its first rows drawn,
# the longest time the page could not answer, a click on the language button
# meanwhile, and the web process's memory before, at its peak and after.
#   bench/scan_hostile.sh [BUILD_DIR]     (default: build; LIMIT=20;
#                                         PROGRAM=0 leaves out the program)
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bench=$build/bench/tovrin_scan_bench
program=${PROGRAM:-1}
limit=${LIMIT:-20}
if [[ ! -x $bench ]]; then
  echo "missing $bench: build the target tovrin_scan_bench first" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root-link"
echo x >"$work/root-link/a.md"
ln -s / "$work/root-link/everything"
for i in 1 2 3 4 5 6 7 8 9; do
  mkdir -p "$work/nine/f$i"
  echo x >"$work/nine/f$i/doc$i.md"
done
for i in 1 2 3 4 5 6 7 8 9; do
  for j in 1 2 3 4 5 6 7 8 9; do
    [[ $i == "$j" ]] || ln -s "../f$j" "$work/nine/f$i/to$j"
  done
done

# Wall time in milliseconds and the entries found by find -L, or the time
# limit when it did not finish.
find_walk() {
  local start end count status=0
  start=$(date +%s%N)
  count=$(timeout "$limit" find -L "$1" 2>/dev/null | wc -l) || status=$?
  end=$(date +%s%N)
  if [[ $status == 124 ]]; then
    printf 'stopped at %s s after %s entries' "$limit" "$count"
  else
    printf '%s ms, %s entries' $(((end - start) / 1000000)) "$count"
  fi
}

quiet='^$|^dbus-daemon|SpiRegistry daemon|Failed to launch bus|xdg-desktop-portal|^\[[WE]\]\[|max threads value|Gtk-WARNING|portal'
for tree in root-link nine; do
  root=$work/$tree
  nodes=$("$bench" scan "$root" 1 | sed -E 's/.*nodes ([0-9]+).*/\1/')
  json=$("$bench" json "$root" 1)
  listing=$("$bench" listing "$root" 1)
  echo "$tree:"
  printf '  %-30s %s nodes\n' "scan_tree" "$nodes"
  printf '  %-30s %s ms, %s bytes, peak %s MB\n' "scan_tree + JSON (in process)" \
    "$(sed -E 's/.*median ([0-9.]+) ms.*/\1/' <<<"$json")" "$(sed -E 's/.*bytes ([0-9]+).*/\1/' <<<"$json")" \
    "$(sed -E 's/.*peak ([0-9.]+) MB.*/\1/' <<<"$json")"
  printf '  %-30s %s ms, %s bytes, peak %s MB\n' "scan_tree listing (in process)" \
    "$(sed -E 's/.*median ([0-9.]+) ms.*/\1/' <<<"$listing")" "$(sed -E 's/.*bytes ([0-9]+).*/\1/' <<<"$listing")" \
    "$(sed -E 's/.*peak ([0-9.]+) MB.*/\1/' <<<"$listing")"
  printf '  %-30s %s\n' "find -L (no bound)" "$(find_walk "$root")"
  if [[ $program == 1 ]]; then
    NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory \
      dbus-run-session --config-file="$here/../tests/e2e/session-bus.conf" -- \
      xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/scan_hostile.mjs" "$build" "$root" \
      2> >(grep --line-buffered -v -E "$quiet" >&2)
  fi
done
