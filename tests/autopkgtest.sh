#!/bin/sh
# Runs the package's own tests (debian/tests) with autopkgtest in an unshared container of a Debian
# RELEASE (bookworm unless named), which leaves this machine as it was. The container's tarball is
# made once, from this machine's own apt sources, and kept in BUILD-DIR/chroot.
# With --sample, the game plays one case of each kind alone: make test plays every case on bookworm,
# and the newcomer's make test on trixie.
# Usage: autopkgtest.sh [--sample] BUILD-DIR CHANGES [RELEASE], after `scripts/setup autopkgtest`.
set -eu
# One case of each kind: the window and its picture, the keys, the end, signals, the desktop, the hold,
# the pads, the sized window.
SAMPLE="window first_frame moves game_over stop_signals desktop_hints hold hold_pointer_root pad_moves
resize_fullscreen resize_hold focus_batch"
cases=""
[ "$1" != --sample ] || { cases=$(echo "$SAMPLE" | tr "\n" " "); shift; }
build=$1
changes=$2
release=${3:-bookworm}
dir=$build/autopkgtest
log=$dir/$release.log
mkdir -p "$dir"
"$(dirname "$0")/make-chroot" "$release" "$build/chroot"
# The tarball keeps no package lists: the testbed reads them anew, and takes any update with them.
timeout 1800 autopkgtest --apt-upgrade ${cases:+--env="BLOCKWELL_CASES=$cases"} "$changes" -- unshare --release "$release" \
  --tarball "$build/chroot/$release.tar" >"$log" 2>&1 ||
  { tail -40 "$log" >&2; echo "FAIL: autopkgtest on $release failed or took over 30 minutes; the log is $log" >&2; exit 1; }
grep -aE '^game +PASS' "$log"
echo "ok: autopkgtest on $release"
