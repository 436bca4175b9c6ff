#!/bin/sh
# The game as a Wayland client on Debian 13 (trixie), whose sway offers fractional scales, in a clean
# chroot with only sway, grim, wtype, jq, ImageMagick, mount and the native game's run-time libraries
# added (tests/chroot/play-wayland). The native build's game plays the start's rounds at the scales 1.25,
# 1.5 and 1.75, where each pixel of the picture must be a square of whole device pixels in the game's
# colours alone, full screen at 1.5 and the keys; the game of a portable tarball shows its xdg_shell
# window and takes the keys at 1, and starts at 1.5.
# Usage: wayland_chroot_test.sh [--chroot] BUILD-DIR [TARBALL], after the native build and
# `scripts/setup autopkgtest`; commit first, as the chroot gets the committed source. With --chroot,
# only the chroot is made.
set -eu
chroot_only=""
[ "$1" != --chroot ] || { chroot_only=1; shift; }
build=$(realpath -m "$1") tarball=${2:-}
here=$(dirname "$0")
PACKAGES=sway,grim,wtype,jq,imagemagick,mount,liballegro4.4t64,libsdl2-2.0-0,libwayland-client0,libxkbcommon0
# Each round of tests/e2e/wayland_test.sh, one a line: the output's scale, the round, its mode if not
# with-sway's own. Each mode is one whose logical size at the scale is whole, as real screens' are at
# the scales offered for them: elsewhere the compositor's own scale is a little off the one it tells,
# and it blends every window's pixels.
NATIVE_ROUNDS="1.25 round_start_size
1.5 round_start_size 1920x1080
1.75 round_start_size 1680x1050
1.5 round_fullscreen 1920x1080
1.5 round_keys 1920x1080"
PORTABLE_ROUNDS="1 round_window
1 round_keys
1.5 round_start_size 1920x1080"

"$here/make-chroot" --include "$PACKAGES" --name wayland-trixie trixie "$build/chroot"
[ -z "$chroot_only" ] || exit 0
if [ -n "$tarball" ]; then
  game=$tarball name=portable rounds=$PORTABLE_ROUNDS
else
  game=$build/blockwell name=native rounds=$NATIVE_ROUNDS
fi
start=$(date +%s)
COPY="$game $build/blockwell-replay $build/tests/libfake_time.so $build/pixels" "$here/in-chroot" \
  "$build/chroot/wayland-trixie.tar" "$build/wayland-trixie/$name" \
  "play-wayland /check/in/${game##*/} /check/in/blockwell-replay /check/in/libfake_time.so /check/in/pixels '$rounds'"
echo "ok: the $name game plays under sway on trixie, in $(($(date +%s) - start)) s"
