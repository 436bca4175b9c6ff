#!/bin/sh
# The source on the Debian releases that people run, each in clean chroots made from this machine's
# own apt sources: on trixie and sid the source package builds with its tests, as a user without
# network, and its autopkgtest passes, playing one case of each kind; on sid lintian has nothing to
# say of it, and the game and tests build with g++ and clang, warnings as errors; on trixie a fresh
# clone's `make test` passes; on trixie, whose sway has fractional scales, the native build's game
# plays as a Wayland client (tests/wayland_chroot_test.sh).
# piuparts installs, removes and purges the package of each release cleanly: the one make package
# built on bookworm, and the ones built here on trixie and sid.
# Usage: debian_test.sh BUILD-DIR, after the native build, `make package` and
# `scripts/setup package autopkgtest`;
# commit first, as the newcomer's clone has only what is committed.
set -eu
build=$(realpath -m "$1")
out=$build/debian
here=$(dirname "$0")
rm -rf "$out"
mkdir -p "$out"

# Runs the shell command $2 in a fresh chroot of release $1; its /check is kept in $out/RELEASE.
in_chroot() {
  "$here/in-chroot" "$build/chroot/$1.tar" "$out/$1" "$2"
}

# The source package, made here from the files git tracks.
make_source() {
  packaging/build-deb "$out/source" -S -d >/dev/null
  ls "$out"/source/blockwell_*.dsc
}

# The package built on RELEASE, then its autopkgtest, playing a sample of the cases, and piuparts
# there; on sid also lintian and the compilers.
release_checks() {
  release=$1
  command="build-package /check/in/$(basename "$dsc")"
  [ "$release" != sid ] || command="$command; lint-packages; build-with-compilers /check/source"
  COPY="$out/source/*.dsc $out/source/*.tar.xz" in_chroot "$release" "$command"
  changes=$(ls "$out/$release"/build/blockwell_*.changes)
  "$here/autopkgtest.sh" --sample "$build" "$changes" "$release"
  "$here/piuparts.sh" "$build" "$(ls "$out/$release"/build/blockwell_*.deb)" "$release"
}

for release in trixie sid; do
  "$here/make-chroot" "$release" "$build/chroot"
done
# First, alone, as its keys are timed.
"$here/wayland_chroot_test.sh" "$build"
# Shows the log $2 of the check that job $1 runs, once it ends; fails, naming the check $3, if it did.
show_when_done() {
  wait "$1" || { cat "$2"; echo "FAIL: $3" >&2; exit 1; }
  cat "$2"
}

# The newcomer's path on today's stable, a clone, make, make test, and the checks of each release run
# side by side, as they mostly wait on one core; the output of each is shown once it ends.
"$here/newcomer_test.sh" "$build" trixie test >"$out/newcomer.log" 2>&1 &
newcomer=$!
dsc=$(make_source)
# The autopkgtest plays a sample of the cases: the newcomer's make test plays them all on trixie, and
# make test and test-arm64 on bookworm.
release_checks trixie >"$out/trixie.log" 2>&1 &
trixie=$!
release_checks sid >"$out/sid.log" 2>&1 &
sid=$!
"$here/piuparts.sh" "$build" "$(ls "$build"/deb/blockwell_*.deb)" bookworm
show_when_done "$trixie" "$out/trixie.log" "the checks on trixie"
show_when_done "$sid" "$out/sid.log" "the checks on sid"
show_when_done "$newcomer" "$out/newcomer.log" "the newcomer's make test on trixie"
echo "ok: debian"
