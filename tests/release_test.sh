#!/bin/sh
# Checks that a release is reproducible: a second one, built in a clone of this commit at another
# path, later, under another umask and time zone, has the same files, byte for byte; diffoscope
# shows any difference. Downloads are copied into the clone; everything built is built again, but the
# static libraries of the Windows and portable builds, which both take from the cache folder.
# Usage: release_test.sh BUILD-DIR, after `make release`.
set -eu
build=$(realpath "$1")
first=$build/release
work=$build/release-test
clone=$work/a-second-clone/at-another-path/blockwell
second=$clone/build/release

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A clone of this commit, with the arm64 packages and the libraries' source already fetched, where the
# first release fetched it (a library taken from the cache needs none).
make_clone() {
  [ -z "$(git status --porcelain --untracked-files=no)" ] ||
    fail "the checkout has uncommitted changes, which a clone would not have: commit them first"
  rm -rf "$work"
  git clone -q --no-local . "$clone"
  git -C "$clone" checkout -q --detach "$(git rev-parse HEAD)"
  mkdir -p "$clone/build/arm64"
  cp -r "$build/arm64/debs" "$clone/build/arm64/"
  for folder in windows/allegro windows/sdl web-allegro portable/allegro-source portable/sdl-source; do
    for tarball in "$build/$folder"/*.orig.tar.gz; do
      [ -f "$tarball" ] || continue
      mkdir -p "$clone/build/$folder"
      cp "$tarball" "$clone/build/$folder/"
    done
  done
}

# Every file of the first release is in the second, the same; diffoscope shows what differs.
compare_releases() {
  [ "$(ls "$first")" = "$(ls "$second")" ] || fail "the releases hold different files: $(ls "$first") / $(ls "$second")"
  for file in "$first"/blockwell* "$first/SHA256SUMS"; do
    name=${file##*/}
    cmp -s "$file" "$second/$name" && continue
    timeout 600 diffoscope --text - "$file" "$second/$name" || true
    fail "$name differs between two releases: see above"
  done
}

(cd "$first" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not verify"
make_clone
echo "release-test: building the second release in $clone (log in $work/log)"
(cd "$clone" && umask 002 && TZ='<+14>-14' make release) >"$work/log" 2>&1 ||
  { tail -n 40 "$work/log" >&2; fail "the second release failed to build; the whole log is $work/log"; }
compare_releases
echo "ok: the second release is the same, byte for byte:"
cat "$first/SHA256SUMS"
