#!/bin/sh
# Every group of set-up on bookworm, trixie and sid, each in a clean chroot made as test-debian makes
# them, with nothing but the base system: apt resolves each install over the release's real lists, so
# nothing installed on this machine can hide a name that a release lacks. In each, whose apt sources
# name only its own release, platform/fetch-source fetches the libraries' pinned sources from the
# release that has them. The releases are checked side by side, as apt works on one core; each one's output is shown once it ends.
# Usage: setup_releases_test.sh BUILD-DIR, after `scripts/setup autopkgtest`; commit first, as the
# chroots take only what is committed.
set -eu
build=$(realpath -m "$1")
here=$(dirname "$0")
mkdir -p "$build/setup"

# Makes the chroot of a release, dry-runs every group in it and fetches the sources, into the
# release's log.
check_release() {
  { "$here/make-chroot" "$1" "$build/chroot" &&
    "$here/in-chroot" "$build/chroot/$1.tar" "$build/setup/$1" "setup-groups $1 && fetch-sources $1"; } >"$build/setup/$1.log" 2>&1
}

jobs=""
for release in bookworm trixie sid; do
  check_release "$release" &
  jobs="$jobs $!"
done
# shellcheck disable=SC2086 # the process ids, one word each, in the releases' order
set -- $jobs
failed=""
for release in bookworm trixie sid; do
  wait "$1" || failed="$failed $release"
  shift
  cat "$build/setup/$release.log"
done
[ -z "$failed" ] || { echo "FAIL: set-up on$failed" >&2; exit 1; }
echo "ok: set-up resolves every group, and the pinned sources are fetched, on bookworm, trixie and sid"
