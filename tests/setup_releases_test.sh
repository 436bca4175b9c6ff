#!/bin/sh
# Every group of set-up on bookworm, trixie and sid, each in a clean chroot made as test-debian makes
# them, with nothing but the base system: apt resolves each install over the release's real lists, so
# nothing installed on this machine can hide a name that a release lacks. In each, whose apt sources
# name only its own release, platform/fetch-source fetches the libraries' pinned sources from the
# release that has them. The releases are checked side by side, as apt works on one core; each one's output is shown once it ends.
# Each release's check runs in a session of its own, which an interrupt ends whole: a job started
# with & ignores Ctrl-C's SIGINT.
# Usage: setup_releases_test.sh BUILD-DIR, after `scripts/setup autopkgtest`; commit first, as the
# chroots take only what is committed.
set -eu
build=$(realpath -m "$1")
here=$(dirname "$0")
mkdir -p "$build/setup"

# Makes the chroot of a release, dry-runs every group in it and fetches the sources, into the
# release's log; run as a job, the job becomes the session.
check_release() {
  # shellcheck disable=SC2016 # the arguments that follow
  exec setsid sh -c '"$1/make-chroot" "$2" "$3/chroot" &&
    "$1/in-chroot" "$3/chroot/$2.tar" "$3/setup/$2" "setup-groups $2 && fetch-sources $2"' sh "$here" "$1" "$build" \
    >"$build/setup/$1.log" 2>&1
}

# Ends each release's check whole, or its job where it has not yet made its session, and waits for them.
end_checks() {
  for job in $jobs; do
    kill -TERM "-$job" "$job" 2>/dev/null || true
  done
  wait
}

jobs=""
trap 'end_checks; exit 130' INT TERM HUP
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
