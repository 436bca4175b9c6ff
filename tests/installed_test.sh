#!/bin/sh
# Installs a blockwell package with apt and plays the installed game in an X server.
# Usage: installed_test.sh DEB BUILD-DIR, where BUILD-DIR holds the replay tool and the clock preload
# built for the package's architecture, and the screen reader built for this machine.
set -eu
deb=$(realpath "$1")
build=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Installs the package in place of any blockwell already installed, of whatever architecture.
install_package() {
  if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q -o DPkg::Lock::Timeout=600 --reinstall \
    "$deb" >/dev/null
  arch=$(dpkg-deb -f "$deb" Architecture)
  dpkg-query -W -f='${db:Status-Abbrev} ${Architecture}\n' blockwell | grep -q "^ii  $arch\$" ||
    fail "blockwell:$arch is not the installed blockwell"
  [ -x /usr/games/blockwell ] || fail "/usr/games/blockwell not installed"
  zcat /usr/share/man/man6/blockwell.6.gz | grep -q '^\.SH EXIT STATUS' || fail "no manual page"
}

# Plays the installed game: its window and what it tells the desktop, a piece hurried down until it
# locks, then the pieces moved by a stand-in pad.
play() {
  for case in window desktop_hints drop_locks pad_moves; do
    BLOCKWELL=/usr/games/blockwell REPLAY="$build/blockwell-replay" FAKE_TIME="$build/tests/libfake_time.so" \
      VIRTUAL_PAD="$build/tests/libvirtual_pad.so" PIXELS="$build/pixels" tests/e2e/with-xvfb tests/e2e/game_test.sh "$case"
  done
}

install_package
play
echo "ok: installed $(basename "$deb")"
