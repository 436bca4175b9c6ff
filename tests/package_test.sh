#!/bin/sh
# Checks the Debian package: launcher, lintian, installation, and the installed game in an X server.
# Usage: package_test.sh BUILD-DIR
set -eu
build=$1
deb=$(ls "$build"/blockwell_*.deb)
desktop-file-validate packaging/blockwell.desktop
lintian --allow-root --fail-on error "$deb"
if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --reinstall "$(realpath "$deb")" >/dev/null
[ -x /usr/games/blockwell ] || { echo "FAIL: /usr/games/blockwell not installed" >&2; exit 1; }
zcat /usr/share/man/man6/blockwell.6.gz | grep -q '^\.SH EXIT STATUS'
BLOCKWELL=/usr/games/blockwell REPLAY="$build/blockwell-replay" FAKE_TIME="$build/tests/libfake_time.so" \
  tests/e2e/with-xvfb tests/e2e/game_test.sh window
echo "ok: package"
