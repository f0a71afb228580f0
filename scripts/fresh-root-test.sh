#!/usr/bin/env bash
# Tries the README's test command the way a new user would: makes a fresh
# Debian 12 root (debootstrap, minbase) from the Debian mirror this machine's apt
# already uses, clones the committed project into it, and runs
# `bash scripts/test.sh` there as root, ending with ctest's summary. Run as root
# on Debian; it takes a while (set-up installs some 600 MB inside). Not a test of
# its own: run it after changing set-up.
#   scripts/fresh-root-test.sh [DIR]   (default: a new folder in /var/tmp, removed
#   afterwards unless KEEP=1; a DIR given is kept)
set -euo pipefail
. "$(dirname "$0")/cli.sh"; cli_args 1 "$@"
project=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "run as root: it makes a root folder and chroots into it" >&2
  exit 1
fi
if [ -n "$(git -C "$project" status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes are not part of the test (it clones the committed project)" >&2
fi

# The mirror of the first active "bookworm" entry in apt's sources, one-line or deb822.
mirror=$(
  { [ -f /etc/apt/sources.list ] && awk '$1 == "deb" {
      i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) == "bookworm") { print $i; exit } }' /etc/apt/sources.list; } || true
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && awk 'BEGIN { RS = "" } {
      types = uris = suites = ""; off = 0
      n = split($0, lines, "\n")
      for (j = 1; j <= n; j++) {
        if (lines[j] ~ /^Types:/) types = " " substr(lines[j], 7) " "
        if (lines[j] ~ /^URIs:/) { split(substr(lines[j], 6), u, " "); uris = u[1] }
        if (lines[j] ~ /^Suites:/) suites = " " substr(lines[j], 8) " "
        if (lines[j] ~ /^Enabled:[ \t]*no/) off = 1
      }
      if (!off && types ~ /[ \t]deb[ \t]/ && suites ~ /[ \t]bookworm[ \t]/) { print uris; exit }
    }' "$f"
  done
)
mirror=$(printf '%s\n' "$mirror" | sed -n '1p')
if [ -z "$mirror" ]; then
  echo "no Debian 12 (bookworm) mirror found in /etc/apt/sources.list(.d)" >&2
  exit 1
fi

if ! command -v debootstrap >/dev/null 2>&1; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

if [ $# -gt 0 ]; then
  root=$1 KEEP=1
  mkdir -p "$root"
else
  root=$(mktemp -d /var/tmp/tovrin-fresh-root.XXXXXX)
fi
# It becomes "/" inside: mktemp's 0700 would keep every other user (the tests
# switch to one) out of the whole root.
chmod 755 "$root"
root=$(cd "$root" && pwd)
mounted=()

# Ends what still runs inside the root (a test's leftover daemon would keep its
# mounts busy), then unmounts in reverse order; the root is removed only when
# nothing is mounted under it any more.
cleanup() {
  local status=$? pid i
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  if [ -z "${KEEP:-}" ] && ! grep -q " $root/" /proc/self/mounts; then
    rm -rf --one-file-system "$root"
  elif [ -n "${KEEP:-}" ]; then
    echo "kept the root in $root" >&2
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$(date +%s)
echo "== debootstrap bookworm (minbase) from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  tail -n 30 "$root.debootstrap.log" >&2
  exit 1
}
rm -f "$root.debootstrap.log"

# What only a chroot needs: the kernel's file systems, name resolution, and no
# service started by a package's install (there is no init to own it).
mount_at() {
  mkdir -p "$root$2"
  mount "${@:3}" "$1" "$root$2"
  mounted+=("$root$2")
}
mount_at proc /proc -t proc
mount_at sysfs /sys -t sysfs
mount_at /dev /dev --bind
mount_at /dev/pts /dev/pts --bind
mount_at shm /dev/shm -t tmpfs -o mode=1777
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"

# This machine may reach the npm registry through a proxy that signs with its own
# certificate authority: the machine's trusted certificates go in beside the
# root's own, for Node.js alone.
env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG="${LANG:-C.UTF-8}")
if [ -f /etc/ssl/certs/ca-certificates.crt ]; then
  cp /etc/ssl/certs/ca-certificates.crt "$root/etc/host-ca-certificates.crt"
  env+=(NODE_EXTRA_CA_CERTS=/etc/host-ca-certificates.crt)
fi
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
  [ -n "${!name:-}" ] && env+=("$name=${!name}")
done

echo "== cloning $(git -C "$project" rev-parse --short HEAD) into /root/tovrin"
git clone -q "$project" "$root/root/tovrin"

echo "== bash scripts/test.sh inside the fresh root"
set +e
env -i "${env[@]}" chroot "$root" /bin/bash -c 'cd /root/tovrin && bash scripts/test.sh' </dev/null
status=$?
set -e
echo "== fresh root: scripts/test.sh exited $status after $(( ($(date +%s) - started) / 60 )) min $(( ($(date +%s) - started) % 60 )) s"
exit $status
