#!/bin/sh
# Runs the package's own tests (debian/tests) with autopkgtest in an unshared bookworm container,
# which leaves this machine as it was. The container's tarball is made once, from this machine's
# own apt sources, and kept in BUILD-DIR/autopkgtest.
# Usage: autopkgtest.sh BUILD-DIR CHANGES, after `scripts/setup autopkgtest`.
set -eu
dir=$1/autopkgtest
changes=$2
tarball=$dir/bookworm.tar
mkdir -p "$dir"

# The machine's apt source files, as mmdebstrap takes them.
apt_sources() {
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && echo "$f"
  done
  return 0
}

# Makes the container's tarball: bookworm with apt, which autopkgtest installs the tests' needs with.
make_tarball() {
  # shellcheck disable=SC2046 # one argument a source file
  timeout 1200 mmdebstrap --mode=unshare --variant=apt --format=tar bookworm "$tarball.part" \
    $(apt_sources) >"$dir/mmdebstrap.log" 2>&1 ||
    { tail -20 "$dir/mmdebstrap.log" >&2; echo "FAIL: mmdebstrap failed or took over 20 minutes" >&2; exit 1; }
  mv "$tarball.part" "$tarball"
}

[ -f "$tarball" ] || make_tarball
# The tarball keeps no package lists: the testbed reads them anew, and takes any update with them.
timeout 1800 autopkgtest --apt-upgrade "$changes" -- unshare --release bookworm --tarball "$tarball" >"$dir/log" 2>&1 ||
  { tail -40 "$dir/log" >&2; echo "FAIL: autopkgtest failed or took over 30 minutes; the log is $dir/log" >&2; exit 1; }
grep -E '^game +PASS' "$dir/log"
echo "ok: autopkgtest"
