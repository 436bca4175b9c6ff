#!/bin/sh
# Every group of set-up on bookworm, trixie and sid, each in a clean chroot made as test-debian makes
# them, with nothing but the base system: apt resolves each install over the release's real lists, so
# nothing installed on this machine can hide a name that a release lacks.
# Usage: setup_releases_test.sh BUILD-DIR, after `scripts/setup autopkgtest`; commit first, as the
# chroots take only what is committed.
set -eu
build=$(realpath -m "$1")
here=$(dirname "$0")
failed=""
for release in bookworm trixie sid; do
  "$here/make-chroot" "$release" "$build/chroot"
  "$here/in-chroot" "$build/chroot/$release.tar" "$build/setup/$release" "setup-groups $release" ||
    failed="$failed $release"
done
[ -z "$failed" ] || { echo "FAIL: set-up on$failed" >&2; exit 1; }
echo "ok: set-up resolves every group on bookworm, trixie and sid"
