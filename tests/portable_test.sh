#!/bin/sh
# The portable Linux tarballs as players on other distributions get them. The programs need only
# glibc's own libraries, at most at GLIBC_2.31, and of the X client libraries libX11 and libXext alone,
# as the programs themselves say (readelf -d, objdump -T), and are hardened as Debian's programs are
# (hardening-check, and the control-flow protection's instructions). The game has SDL's game
# controllers built in, with SDL's own loading of libudev, and SDL's licence beside it. In clean
# chroots of Debian 11, 12, 13 and unstable, with only an X server, xdotool, xwininfo, ImageMagick
# and desktop-file-utils added, the x86-64 game plays (tests/chroot/play-portable); in Debian 13, with
# openbox added, it is held in the background too, and the arm64 game plays there under QEMU on
# Debian 13's arm64 glibc, libX11 and libXext; each first frame is the native build's picture of the
# same state, pixel for pixel: the native replay tool's, which `make test` holds equal to the native
# game's window, for the same clock and the row that the piece has reached when the screenshot is
# taken. In Debian 13 with sway and the Wayland client libraries, the x86-64 game is a Wayland client
# (tests/wayland_chroot_test.sh).
# Usage: portable_test.sh [--chroots] BUILD-DIR, after `make portable`, the native build and
# `scripts/setup arm64 autopkgtest`; commit first, as the chroots get the committed source. With
# --chroots, only the chroots are made, as make test-portable does while the tarballs are built.
set -eu
chroots_only=""
[ "$1" != --chroots ] || { chroots_only=1; shift; }
build=$(realpath -m "$1")
out=$build/portable/test
here=$(dirname "$0")
PACKAGES=xvfb,xdotool,x11-utils,imagemagick,desktop-file-utils
# glibc's libraries, its dynamic loader among them (arm64's keeps the stack protector's guard), and X's.
ALLOWED="libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1 ld-linux-x86-64.so.2 ld-linux-aarch64.so.1
libX11.so.6 libXext.so.6"
GLIBC_MAX=2.31
# The stack probes of stack clash protection, as objdump reads them on each machine.
# shellcheck disable=SC2016 # patterns of grep -E
X86_64_PROBE='orq[[:space:]]+\$0x0,\(%rsp\)' AARCH64_PROBE='str[[:space:]]+xzr, \[sp, #1024\]'

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The libraries that the program $1 needs, one a line.
needed() {
  readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
}

# Fails, naming them, when the program $1 needs a library besides those allowed, or a glibc symbol
# version above GLIBC_MAX; $2 is the objdump for its machine.
check_needs() {
  for lib in $(needed "$1"); do
    echo "$ALLOWED" | tr ' ' '\n' | grep -qxF "$lib" ||
      fail "$1 needs $lib, which is none of glibc's libraries, libX11 or libXext"
  done
  newer=$("$2" -T "$1" | awk -v max="$GLIBC_MAX" '
    function number(v, p) { split(v, p, "."); return p[1] * 1000000 + p[2] * 1000 + p[3] }
    match($0, /GLIBC_[0-9.]+/) {
      version = substr($0, RSTART + 6, RLENGTH - 6)
      if (number(version) > number(max)) printf "%s%s@GLIBC_%s", n++ ? ", " : "", $NF, version
    }')
  [ -z "$newer" ] || fail "$1 needs glibc newer than $GLIBC_MAX: $newer"
}

# Fails, with hardening-check's report, when the program $1 lacks any of Debian's hardening. Two it
# cannot tell: control-flow protection, of which it reads x86-64's mark alone, which the linker sets only
# when every object linked has it, and Debian 11's glibc start files do not; and stack clash protection,
# of which it knows one form of probe loop. So the code, as objdump $2 reads it, must hold the
# control-flow protection's instruction $3 and the stack probe that the pattern $4 finds.
check_hardening() {
  command -v hardening-check >/dev/null || fail "no hardening-check: scripts/setup autopkgtest installs it"
  report=$(hardening-check --nocfprotection "$1" 2>/dev/null) || fail "hardening-check refuses $1: $report"
  echo "$report"
  code=$("$2" -d --no-show-raw-insn "$1")
  echo "$code" | grep -qw "$3" || fail "$1 has no control-flow protection: no $3 in its code"
  echo "$code" | grep -qE "$4" || fail "$1 has no stack clash protection: no stack probe ($4) in its code"
}

# Fails unless the game $1 has SDL's game controllers built in, with SDL's loading of libudev where it
# is installed, which SDL leaves out when built without libudev's headers; and SDL's licence beside it.
check_sdl() {
  grep -qaF SDL_GAMECONTROLLERCONFIG "$1" || fail "$1 has no SDL game controllers built in"
  grep -qaF libudev.so.1 "$1" || fail "$1 has SDL without its loading of libudev"
  [ -s "${1%/*}/SDL-LICENCE" ] || fail "no SDL-LICENCE beside $1"
}

# The checks refuse the native build, which needs the system's Allegro and SDL and today's glibc, and
# is not hardened.
check_refuses_native() {
  said=$( (check_needs "$build/blockwell" objdump) 2>&1) && fail "the check of needs passed the native build"
  echo "$said" | grep -q 'needs lib\(alleg\|SDL2\)' || fail "the check of needs missed the native build's Allegro and SDL: $said"
  said=$( (ALLOWED="$ALLOWED $(needed "$build/blockwell")" check_needs "$build/blockwell" objdump) 2>&1) &&
    fail "the check of needs passed the native build's glibc"
  echo "$said" | grep -q '@GLIBC_2\.3[2-9]' || fail "the check of needs named no newer glibc symbol: $said"
  said=$( (check_hardening "$build/blockwell" objdump endbr64 "$X86_64_PROBE") 2>&1) &&
    fail "the hardening check passed the native build"
  echo "$said" | grep -q ': no, ' || fail "the hardening check named no missing hardening: $said"
}

# The clock preloads, built in the Debian 11 chroot for each machine, where they fit every release,
# and the cases' screen reader, which runs on this machine beside the X server.
build_preloads() {
  "$here/in-chroot" "$build/chroot/portable-build.tar" "$out/preload" "mkdir /check/out
    gcc -shared -fPIC -O2 -o /check/out/fake_time-x86_64.so /check/source/tests/e2e/fake_time.c
    aarch64-linux-gnu-gcc -shared -fPIC -O2 -o /check/out/fake_time-aarch64.so /check/source/tests/e2e/fake_time.c
    gcc -O2 -o /check/out/pixels /check/source/tests/e2e/pixels.c -lX11"
}

# Makes the clean chroot of release $1 in which the games are played; $2, when given, adds openbox and
# arm64's libraries of the X client, with which the aarch64 game runs under QEMU beside the rest.
make_play_chroot() {
  "$here/make-chroot" ${2:+--arch amd64,arm64} --include "$PACKAGES${2:+,openbox,libx11-6:arm64,libxext6:arm64}" \
    --name "portable-$1" "$1" "$build/chroot"
}

# Makes every chroot that the games are played in, side by side: most of their time is spent waiting
# on the mirror and on one core's dpkg.
make_play_chroots() {
  pids=""
  for release in bullseye bookworm sid; do
    make_play_chroot "$release" &
    pids="$pids $!"
  done
  make_play_chroot trixie arm64 &
  pids="$pids $!"
  "$here/wayland_chroot_test.sh" --chroot "$build" &
  for pid in $pids $!; do
    wait "$pid" || fail "a chroot to play in was not made"
  done
}

# Plays the tarball for machine $2 in the clean chroot of release $1, with the further cases $3; its
# first frame is kept as $out/first-frame-NAME.png and compared with the native one.
play_in() {
  name=$1-$2
  tarball=$(ls "$build"/portable/blockwell-*-linux-"$2".tar.gz)
  start=$(date +%s)
  COPY="$tarball $out/preload/out/fake_time-$2.so $out/preload/out/pixels" "$here/in-chroot" \
    "$build/chroot/portable-$1.tar" "$out/$name" "play-portable /check/in/${tarball##*/} /check/in/fake_time-$2.so /check/in/pixels '$3'"
  cp "$out/$name/out/first-frame.png" "$out/first-frame-$name.png"
  printf 'clock 2\npiece 5 %s 0 0\nframe %s\n' "$(cat "$out/$name/out/first-frame.png.row")" "$out/native-$name.bmp" |
    "$build/blockwell-replay"
  differing=$("$here/e2e/differing-pixels" "$out/native-$name.bmp" "$out/first-frame-$name.png")
  [ "$differing" = 0 ] || fail "$name: $differing pixels of the first frame differ from the native build's"
  echo "ok: the $2 game plays on $1, in $(($(date +%s) - start)) s"
}

[ -z "$chroots_only" ] || { make_play_chroots; exit 0; }
rm -rf "$out"
mkdir -p "$out"
platform/arm64/register-qemu
for arch in x86_64 aarch64; do
  mkdir "$out/$arch"
  tar -xzf "$build"/portable/blockwell-*-linux-$arch.tar.gz -C "$out/$arch" --strip-components=1
done
check_needs "$out/x86_64/blockwell" objdump
check_needs "$out/aarch64/blockwell" aarch64-linux-gnu-objdump
check_hardening "$out/x86_64/blockwell" objdump endbr64 "$X86_64_PROBE"
check_hardening "$out/aarch64/blockwell" aarch64-linux-gnu-objdump paciasp "$AARCH64_PROBE"
check_refuses_native
for arch in x86_64 aarch64; do
  check_sdl "$out/$arch/blockwell"
  echo "ok: the $arch program has SDL built in and needs only $(needed "$out/$arch/blockwell" | tr '\n' ' ')"
done
build_preloads
make_play_chroots
for release in bullseye bookworm sid; do
  play_in "$release" x86_64 stop_signals
done
play_in trixie x86_64 "stop_signals hold"
play_in trixie aarch64 stop_signals
"$here/wayland_chroot_test.sh" "$build" "$(ls "$build"/portable/blockwell-*-linux-x86_64.tar.gz)"
echo "ok: portable"
