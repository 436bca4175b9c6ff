#!/bin/sh
# The source on the Debian releases that people run, each in clean chroots made from this machine's
# own apt sources: on trixie and sid the source package builds with its tests, as a user without
# network, and its autopkgtest passes; on sid lintian has nothing to say of it, and the game and
# tests build with g++ and clang, warnings as errors; on trixie a fresh clone's `make test` passes.
# Usage: debian_test.sh BUILD-DIR, after `scripts/setup package autopkgtest`; commit first, as the
# newcomer's clone has only what is committed.
set -eu
build=$(realpath -m "$1")
out=$build/debian
here=$(dirname "$0")
rm -rf "$out"
mkdir -p "$out"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the shell command $2, of the scripts in tests/chroot, in a fresh chroot of release $1, with
# this source's committed files in /check/source and the files $COPY (if any) in /check/in; the chroot's
# /check is kept in $out/RELEASE. Its mounts live in a namespace of their own and end with it.
in_chroot() {
  release=$1 command=$2
  root=$out/$release-root
  rm -rf --one-file-system "$root"
  mkdir -p "$root"
  tar -xf "$build/chroot/$release.tar" -C "$root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  echo "builder:x:1000:1000::/check/build:/bin/sh" >>"$root/etc/passwd"
  echo "builder:x:1000:" >>"$root/etc/group"
  mkdir -p "$root/check/source" "$root/check/in"
  git archive HEAD | tar -x -C "$root/check/source"
  # shellcheck disable=SC2086 # the files, split and globbed
  [ -z "${COPY:-}" ] || cp -r $COPY "$root/check/in/"
  echo "== $release: $command"
  # shellcheck disable=SC2016 # expanded by the inner shell
  timeout 3600 unshare --mount --pid --fork --kill-child sh -c '
    mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" && mount --rbind /sys "$1/sys" &&
      exec chroot "$1" env PATH=/check/source/tests/chroot:/usr/sbin:/usr/bin:/sbin:/bin sh -ec "$2"' \
    sh "$root" "$command" || fail "$command, on $release, failed or took over an hour"
  rm -rf "${out:?}/$release"
  mv "$root/check" "$out/$release"
  rm -rf --one-file-system "$root"
}

# The source package, made here from the files git tracks.
make_source() {
  packaging/build-deb "$out/source" -S -d >/dev/null
  ls "$out"/source/blockwell_*.dsc
}

# The package built on RELEASE, then its autopkgtest there; on sid also lintian and the compilers.
release_checks() {
  release=$1
  command="build-package /check/in/$(basename "$dsc")"
  [ "$release" != sid ] || command="$command; lint-packages; build-with-compilers /check/source"
  COPY="$out/source/*.dsc $out/source/*.tar.xz" in_chroot "$release" "$command"
  changes=$(ls "$out/$release"/build/blockwell_*.changes)
  "$here/autopkgtest.sh" "$build" "$changes" "$release"
}

for release in trixie sid; do
  "$here/make-chroot" "$release" "$build/chroot"
done
dsc=$(make_source)
release_checks trixie
release_checks sid
# The newcomer's path on today's stable: a clone, make, make test.
git clone -q . "$out/clone"
COPY="$out/clone" in_chroot trixie "newcomer /check/in/clone"
echo "ok: debian"
