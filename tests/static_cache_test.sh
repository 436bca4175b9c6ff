#!/bin/bash
# The static libraries' cache (platform/build-static) from a clone whose path holds a space, into a
# cache folder whose path holds one too: a build is kept and taken again by a clone elsewhere; the
# environment's compiler flags make another build; two builds at once both end well, leaving one
# whole entry, which a fresh folder takes, and no partial file; a second build into a folder waits
# for the first; an entry is readable as the umask lets files be; a killed build's partial file is
# removed by the next build, a running one's kept; a file of the build that cannot be read fails it.
# CMake is a stand-in that installs a file naming its flags, so that the cases take seconds, and tar
# is wrapped to pause in a case; the rest is the real script on SDL's real source.
# Usage: static_cache_test.sh BUILD-DIR, after `make windows`, whose SDL source it takes; where that
# build took its SDL from the cache and fetched none, the source is fetched here.
set -euo pipefail
build=$(realpath "$1")
sdl_source="$build/windows/sdl"
source_tarball=$(echo "$sdl_source"/libsdl2_*.orig.tar.gz)
[ -f "$source_tarball" ] || source_tarball=$("$(dirname "$0")/../platform/fetch-source" libsdl2 "$sdl_source")
[ -f "$source_tarball" ] || { echo "FAIL: no SDL source in $sdl_source, and none fetched" >&2; exit 1; }
work=$(mktemp -d "$build/static cache test.XXXXXX")
trap 'rm -rf "$work"' EXIT
clone="$work/a clone/blockwell" other="$work/another clone/blockwell"
export BLOCKWELL_CACHE="$work/the cache" STATIC_TOOLS="stand-in cmake" PATH="$work/tools:$PATH"
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A stand-in cmake: configuring notes the prefix, building counts a build in BUILDS and fails if its
# build folder is deleted meanwhile, installing puts a library there that holds the flags that it
# was built with. While HOLD names a file, building notes HOLD.paused and waits for that file. And a
# wrapped tar, which pauses the same way once it has written a partial file of the cache while
# HOLD_TAR names a file. The test waits for their notes with the same pause.sh.
write_tools() {
  mkdir -p "$work/tools"
  cat >"$work/tools/pause.sh" <<'EOF'
# Waits up to 30 s for file $1 to appear.
await_file() {
  for _ in $(seq 300); do [ ! -e "$1" ] || return 0; sleep 0.1; done
  return 1
}
# Notes $1.paused, and waits for file $1.
pause() {
  touch "$1.paused"
  await_file "$1" || exit 1
}
EOF
  cat >"$work/tools/cmake" <<'EOF'
#!/bin/sh
set -eu
. "$(dirname "$0")/pause.sh"
case "$1" in
  -S) for a; do case "$a" in -DCMAKE_INSTALL_PREFIX=*) prefix=${a#*=} ;; esac; done
      mkdir -p "$4" && echo "$prefix" >"$4/prefix" ;;
  --build) echo built >>"$BUILDS"; touch "$2/built.$$"; [ -z "${HOLD:-}" ] || pause "$HOLD"; sleep 1
           [ -f "$2/built.$$" ] || { echo "cmake: the build folder was deleted under the build" >&2; exit 1; } ;;
  --install) prefix=$(cat "$2/prefix"); mkdir -p "$prefix/lib"; echo "${CFLAGS:-}" >"$prefix/lib/libSDL2.a" ;;
esac
EOF
  cat >"$work/tools/tar" <<EOF
#!/bin/sh
. "\$(dirname "\$0")/pause.sh"
$(command -v tar) "\$@" || exit
case "\$2" in *.part) [ -z "\${HOLD_TAR:-}" ] || pause "\$HOLD_TAR" ;; esac
EOF
  chmod +x "$work/tools/cmake" "$work/tools/tar"
}

# The SDL of checkout $1 built into folder $2 with the caller's file $3, its source beside it; the
# builds that it made are counted in $2.builds, its output in $2.log.
build_sdl() {
  mkdir -p "$2"
  cp "$source_tarball" "$2/"
  BUILDS="$2.builds" "$1/platform/build-static" libsdl2 "$2" Test "$3" -- -DTEST=on >"$2.log" 2>&1
}

# As build_sdl, and fails the test with the output if the build fails.
build_ok() {
  build_sdl "$@" || fail "a build into ${2##*/} failed: $(cat "$2.log")"
}

# Fails with message $3 unless folder $1 made $2 builds.
expect_builds() {
  [ "$(cat "$1.builds" 2>/dev/null)" = "$(yes built | head -n "$2")" ] || fail "$3"
}

# The cache holds one entry of the test's label and no partial file.
expect_one_entry() {
  entries=("$BLOCKWELL_CACHE"/static/libsdl2-Test-*.tar)
  [ "${#entries[@]}" = 1 ] || fail "$1: the cache holds ${#entries[@]} entries"
  [ -f "${entries[0]}" ] || fail "$1: the cache holds no entry"
  ! compgen -G "$BLOCKWELL_CACHE/static/.*.part" >/dev/null || fail "$1: a partial file was left in the cache"
}

write_tools
# shellcheck source=/dev/null # written just above
. "$work/tools/pause.sh"
git clone -q --no-local . "$clone"
git clone -q --no-local . "$other"
input="$clone/platform/windows/toolchain.cmake"

build_ok "$clone" "$work/one" "$input"
expect_builds "$work/one" 1 "a first build in a path with a space made no build"
expect_one_entry "a first build"
build_ok "$clone" "$work/one" "$input"
expect_builds "$work/one" 1 "an unchanged build was made again"
build_ok "$other" "$work/elsewhere" "$other/platform/windows/toolchain.cmake"
expect_builds "$work/elsewhere" 0 "a checkout elsewhere did not take the cached build"
cmp -s "$work/one/install/lib/libSDL2.a" "$work/elsewhere/install/lib/libSDL2.a" || fail "the cached build differs"

CFLAGS=-march=native build_ok "$clone" "$work/one" "$input"
expect_builds "$work/one" 2 "CFLAGS from the environment took a build made without them"
grep -q -- -march=native "$work/one/install/lib/libSDL2.a" || fail "the build with CFLAGS lacks them"

rm -rf "$BLOCKWELL_CACHE"
CPPFLAGS=-DAT_ONCE build_sdl "$clone" "$work/first" "$input" & first=$!
CPPFLAGS=-DAT_ONCE build_ok "$clone" "$work/second" "$input"
wait "$first" || fail "the first of two builds at once failed: $(cat "$work/first.log")"
expect_one_entry "two builds at once"
CPPFLAGS=-DAT_ONCE build_ok "$clone" "$work/fresh" "$input"
expect_builds "$work/fresh" 0 "a fresh folder did not take the entry of two builds at once"
diff -r "$work/first/install" "$work/fresh/install" >/dev/null || fail "the entry of two builds at once differs from them"

# The first build into a folder paused in mid-build, a second started into it.
HOLD="$work/go" CPPFLAGS=-DONE_FOLDER build_sdl "$clone" "$work/shared" "$input" & first=$!
await_file "$work/go.paused" || fail "waited 30 s for the first build into one folder to start building"
CPPFLAGS=-DONE_FOLDER BUILDS="$work/shared.builds" "$clone/platform/build-static" libsdl2 "$work/shared" Test "$input" \
  -- -DTEST=on >"$work/second.log" 2>&1 & second=$!
for _ in $(seq 300); do
  if grep -qs "waiting for another build" "$work/second.log" || ! kill -0 "$second" 2>/dev/null; then break; fi
  sleep 0.1
done
touch "$work/go"
wait "$first" || fail "a build into a folder failed while a second was started into it: $(cat "$work/shared.log")"
wait "$second" || fail "the second build into a folder failed: $(cat "$work/second.log")"
expect_builds "$work/shared" 1 "a second build into a folder built again instead of waiting for the first"

rm -rf "$BLOCKWELL_CACHE"
(umask 022 && build_ok "$clone" "$work/modes" "$input")
entries=("$BLOCKWELL_CACHE"/static/libsdl2-Test-*.tar)
[ "$(stat -c %a "${entries[0]}")" = 644 ] || fail "an entry written under umask 022 has mode $(stat -c %a "${entries[0]}")"

# A build paused in writing its partial file: while it runs, another build keeps it; killed, the next
# build removes it.
rm -rf "$BLOCKWELL_CACHE"
HOLD_TAR="$work/written" CPPFLAGS=-DPAUSED build_sdl "$clone" "$work/paused" "$input" & paused=$!
await_file "$work/written.paused" || fail "waited 30 s for a build to write its partial file"
CPPFLAGS=-DBESIDE build_ok "$clone" "$work/beside" "$input"
compgen -G "$BLOCKWELL_CACHE/static/.*.part" >/dev/null || fail "a build removed the partial file of one that runs"
touch "$work/written"
wait "$paused" || fail "a build paused in writing its partial file failed: $(cat "$work/paused.log")"
rm -f "$work/written" "$work/written.paused"
HOLD_TAR="$work/written" CPPFLAGS=-DKILLED BUILDS="$work/killed.builds" setsid "$clone/platform/build-static" libsdl2 \
  "$work/killed" Test "$input" -- -DTEST=on >/dev/null 2>&1 & killed=$!
await_file "$work/written.paused" || fail "waited 30 s for a build to write its partial file"
kill -KILL -- "-$killed"
{ wait "$killed" || true; } 2>/dev/null
compgen -G "$BLOCKWELL_CACHE/static/.*.part" >/dev/null || fail "a killed build left no partial file to remove"
CPPFLAGS=-DAFTER build_ok "$clone" "$work/after" "$input"
expect_one_entry "a build after a killed one"

! build_sdl "$clone" "$work/missing" "$clone/platform/windows/no such file" || fail "a missing input was not a failure"
expect_builds "$work/missing" 0 "a build with a missing input went on"
echo "ok: the static libraries' cache, from a checkout whose path holds a space"
