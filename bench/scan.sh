#!/usr/bin/env bash
# Folder scan benchmark: builds a tree of 100,000 kept files in 10,110 kept
# folders, plus folders the scan prunes (node_modules, build output, hidden
# folders) and clutter files it skips, then times on a warm cache:
#   - the scan alone and the scan with its JSON reply, inside one process;
#   - the same two as a whole process run, like the tools below;
#   - find and fdfind over the same tree with the same prunes.
# Prints the figures (median of RUNS runs, milliseconds) and the ratios.
#   bench/scan.sh [BUILD_DIR]     (default: build; RUNS=7)
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bench=$build/bench/tovrin_scan_bench
runs=${RUNS:-7}
if [[ ! -x $bench ]]; then
  echo "missing $bench: build the target tovrin_scan_bench first" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/tree

python3 "$here/make_scan_tree.py" "$root"

prunes=(node_modules target dist build out venv __pycache__)
find_cmd=(find "$root" -mindepth 1)
find_cmd+=( \( -type d \( -name '.*' )
for name in "${prunes[@]}"; do find_cmd+=(-o -name "$name"); done
find_cmd+=( \) -prune \) -o \( ! -type d \( -iname .ds_store -o -iname thumbs.db \) \) -o -print )
fd_cmd=(fdfind --unrestricted --exclude '.*/')
for name in "${prunes[@]}"; do fd_cmd+=(--exclude "$name/"); done
fd_cmd+=(--exclude '.[Dd][Ss]_[Ss][Tt][Oo][Rr][Ee]' --exclude '[Tt][Hh][Uu][Mm][Bb][Ss].[Dd][Bb]' . "$root")

# Median wall time of a command in milliseconds, output discarded.
median_ms() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

# Warm the cache and show that all four see the same entries.
found=$("${find_cmd[@]}" | wc -l)
fd_found=$("${fd_cmd[@]}" | wc -l)
scanned=$("$bench" scan "$root" 1 | sed -E "s/.*nodes ([0-9]+).*/\1/")
"$bench" json "$root" 1 >/dev/null
echo "tree: $(find "$root" | wc -l) entries in all; kept: find $found, fdfind $fd_found, scan: $scanned"
echo "threads: $(nproc)"

in_scan=$("$bench" scan "$root" "$runs" | sed -E 's/.*median ([0-9.]+) ms.*/\1/')
in_json=$("$bench" json "$root" "$runs" | sed -E 's/.*median ([0-9.]+) ms.*/\1/')
proc_scan=$(median_ms "$bench" scan "$root" 1)
proc_json=$(median_ms "$bench" json "$root" 1)
t_find=$(median_ms "${find_cmd[@]}")
t_fd=$(median_ms "${fd_cmd[@]}")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
printf '%-34s %9s ms\n' "scan_tree (in process)" "$in_scan" "scan_tree + JSON (in process)" "$in_json" \
  "scan_tree (whole process)" "$proc_scan" "scan_tree + JSON (whole process)" "$proc_json" \
  "find" "$t_find" "fdfind" "$t_fd"
echo "ratios (below 1 is faster than the tool):"
printf '  %-40s %s\n' "scan + JSON in process / fdfind" "$(ratio "$in_json" "$t_fd")" \
  "scan + JSON whole process / fdfind" "$(ratio "$proc_json" "$t_fd")" \
  "scan alone in process / fdfind" "$(ratio "$in_scan" "$t_fd")" \
  "scan + JSON in process / find" "$(ratio "$in_json" "$t_find")" \
  "fdfind / find" "$(ratio "$t_fd" "$t_find")"
