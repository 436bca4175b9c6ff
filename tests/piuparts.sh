#!/bin/sh
# Debian's install test of the package DEB on a Debian RELEASE: piuparts installs it into a clean
# chroot unpacked from the tarball that make-chroot keeps in BUILD-DIR/chroot, removes it and purges
# it. It must leave nothing behind, and say no error or warning.
# Usage: piuparts.sh BUILD-DIR DEB RELEASE, after `scripts/setup autopkgtest`.
set -eu
build=$(realpath -m "$1")
deb=$2
release=$3
dir=$build/piuparts
log=$dir/$release.log
mkdir -p "$dir"
"$(dirname "$0")/make-chroot" "$release" "$build/chroot"
# piuparts unpacks its base with tar -z: a gzipped copy of the tarball, made again when it is newer.
tar=$build/chroot/$release.tar
tgz=$dir/$release.tgz
[ -n "$(find "$tgz" -newer "$tar" 2>/dev/null)" ] || gzip -1 -c "$tar" >"$tgz"
# The chroot's own apt source is kept, as unstable's Release may be past its Valid-Until there.
check=""
[ "$release" != sid ] || check=--no-check-valid-until
rm -f "$log"
# From trixie on, apt's debconf leaves the folder where it unpacks packages' config scripts, which
# bookworm's piuparts does not yet know to pass over.
timeout 1800 piuparts --basetgz "$tgz" --distribution "$release" --keep-sources-list $check --tmpdir "$dir" \
  --ignore /var/cache/debconf/tmp.ci/ \
  --fail-if-inadequate --fail-on-broken-symlinks --pedantic-purge-test --log-file "$log" "$deb" >/dev/null 2>&1 ||
  { tail -40 "$log" >&2; echo "FAIL: piuparts on $release failed or took over 30 minutes; the log is $log" >&2; exit 1; }
# Its own messages only: the dpkg warnings that it logs from its purges of packages already gone are
# its own way of cleaning up.
said=$(grep -E '^[0-9]+m[0-9.]+s (ERROR|WARNING|CRITICAL): ' "$log" || true)
[ -z "$said" ] || { echo "$said" >&2; echo "FAIL: piuparts on $release warns; the log is $log" >&2; exit 1; }
grep -E '^[0-9]+m[0-9.]+s INFO: (Installation of|PASS|Can.t test)' "$log"
echo "ok: piuparts on $release"
