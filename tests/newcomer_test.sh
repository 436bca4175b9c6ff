#!/bin/sh
# A newcomer's path on a Debian RELEASE: a fresh clone of this source, then `make TARGET` in a clean
# chroot with only make and git added, which must install all else it needs. The chroot's /check is
# kept in BUILD-DIR/newcomer/RELEASE-TARGET.
# Usage: newcomer_test.sh BUILD-DIR RELEASE TARGET, after `scripts/setup autopkgtest`; commit first,
# as the clone has only what is committed.
set -eu
build=$(realpath -m "$1")
release=$2
target=$3
here=$(dirname "$0")
out=$build/newcomer/$release-$target
rm -rf "$out" "$out.clone"
"$here/make-chroot" "$release" "$build/chroot"
git clone -q "$here/.." "$out.clone"
COPY="$out.clone" "$here/in-chroot" "$build/chroot/$release.tar" "$out" "newcomer /check/in/$(basename "$out.clone") $target"
rm -rf "$out.clone"
