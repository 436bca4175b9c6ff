#!/bin/sh
# Checks the Debian packages that make package built: a second build elsewhere gives the same bytes,
# lintian has nothing to say, the source package unpacks, the launcher, metainfo and icons are valid,
# the installed game plays in an X server, and the package's own tests pass in a bookworm container.
# Usage: package_test.sh BUILD-DIR
set -eu
build=$1
out=$build/deb
changes=$(ls "$out"/blockwell_*.changes)
deb=$(ls "$out"/blockwell_*.deb)
dsc=$(ls "$out"/blockwell_*.dsc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Builds again at another path, later, with another umask, time zone and parallelism and without the
# tests; every package file must be the same, byte for byte, and diffoscope shows any difference.
check_reproducible() {
  again=$build/repro/a-second-build-elsewhere
  (umask 002 && TZ='<+14>-14' DEB_BUILD_OPTIONS='nocheck parallel=1' packaging/build-deb "$again") >/dev/null
  for file in "$out"/*.deb "$out"/*.dsc "$out"/*.tar.xz; do
    name=$(basename "$file")
    [ -f "$again/$name" ] || fail "the second build made no $name"
    cmp -s "$file" "$again/$name" && continue
    timeout 600 diffoscope --text - "$file" "$again/$name" || true
    fail "$name differs between two builds: see above"
  done
  echo "ok: the second build is the same, byte for byte:"
  sha256sum "$out"/*.deb "$again"/*.deb
}

# Lintian, pedantic and with its informational tags, has nothing to say of the source or binary package.
# A lintian older than the package's Standards-Version, as bookworm's (Policy 4.6.2), cannot judge it:
# it knows not the tags that the overrides name for a current lintian, and finds those overrides
# unused; of it, everything else is asked.
check_lintian() {
  said=$(lintian --allow-root --pedantic -I --fail-on none "$changes" 2>&1) || fail "lintian failed: $said"
  if echo "$said" | grep -q ' newer-standards-version '; then
    said=$(echo "$said" | grep -Ev ': (newer-standards-version|alien-tag|unused-override|duplicate-override-context) |^N: ' || true)
  fi
  [ -z "$said" ] || fail "lintian says:
$said"
  echo "ok: lintian"
}

# The source package unpacks, with every file that git tracks.
check_source() {
  dpkg-source -x "$dsc" "$work/source" >"$work/said" 2>&1 || fail "dpkg-source -x: $(cat "$work/said")"
  git ls-files | sort >"$work/tracked"
  (cd "$work/source" && find . -type f -o -type l) | sed 's,^\./,,' | sort >"$work/unpacked"
  missing=$(comm -23 "$work/tracked" "$work/unpacked")
  [ -z "$missing" ] || fail "the source package lacks: $missing"
  echo "ok: source package"
}

# The launcher and the metainfo are valid, and the metainfo names this release.
check_desktop() {
  dpkg-deb -x "$deb" "$work/tree"
  desktop-file-validate "$work/tree/usr/share/applications/blockwell.desktop"
  metainfo=$(ls "$work"/tree/usr/share/metainfo/*.metainfo.xml)
  validate_metainfo "$metainfo"
  appstreamcli validate-tree --no-net "$work/tree" >"$work/said" ||
    fail "appstreamcli validate-tree: $(cat "$work/said")"
  version=$(dpkg-parsechangelog -S Version)
  grep -q "<release version=\"${version%-*}\"" "$metainfo" || fail "the metainfo has no release ${version%-*}"
  echo "ok: launcher and metainfo"
}

# The metainfo validates, pedantic and strict. AppStream before 1.0, as bookworm's 0.16, knows no
# developer element, which 1.0 asks for in place of the deprecated developer_name; of it, everything
# else is asked.
validate_metainfo() {
  appstreamcli validate --no-net --pedantic --strict "$1" >"$work/said" && return
  older=$(appstreamcli --version | awk '{ split($NF, v, "."); print (v[1] < 1) }')
  others=$(grep -E '^[EWIP]: ' "$work/said" | grep -v ': unknown-tag developer$' || true)
  [ "$older" = 1 ] && [ -z "$others" ] || fail "appstreamcli validate: $(cat "$work/said")"
}

# Every icon shows the scalable one's cells, as squares of whole pixels in the game's colours, centred.
check_icons() {
  icons=$work/tree/usr/share/icons/hicolor
  rsvg-convert -w 12 -h 12 "$icons/scalable/apps/blockwell.svg" -o "$work/cells.png"
  for size in 16 32 48 64 128 256; do
    png=$icons/${size}x$size/apps/blockwell.png
    [ "$(identify -format %wx%h "$png")" = "${size}x$size" ] || fail "$png is not $size pixels square"
    others=$(convert "$png" -alpha on -unique-colors -depth 8 txt:- | awk 'NR > 1 { print $3 }' |
      grep -vxE '#(000000|0000AA|FF0000|FFFFFF)FF|#00000000' | tr '\n' ' ' || true)
    [ -z "$others" ] || fail "$png has colours that the game has not: $others"
    # The box of the opaque pixels, found inside a clear border of one pixel.
    # shellcheck disable=SC2046 # the box's four numbers, split
    set -- $(convert "$png" -bordercolor none -border 1 -alpha extract -format '%@' info: | tr 'x+' '  ')
    w=$1 h=$2 x=$(($3 - 1)) y=$(($4 - 1))
    if [ "$w" != "$h" ] || [ $((w % 12)) != 0 ] || [ $((x * 2 + w)) != "$size" ] || [ "$y" != "$x" ]; then
      fail "$png: the picture is ${w}x$h at $x,$y, not whole pixels a cell in the middle"
    fi
    convert "$png" -crop "${w}x$h+$x+$y" +repage -sample 12x12 "$work/sampled.png"
    differing=$(tests/e2e/differing-pixels "$work/sampled.png" "$work/cells.png")
    [ "$differing" = 0 ] || fail "$png differs from the scalable icon in $differing cells"
  done
  echo "ok: icons"
}

# The second build, on one core, runs beside the other checks, which mostly wait on one core too; its
# output is shown once it ends.
check_reproducible >"$build/reproducible.log" 2>&1 &
reproducible=$!
check_lintian
check_source
check_desktop
check_icons
tests/installed_test.sh "$deb" "$build"
# make test plays every case on this release, so the autopkgtest plays a sample.
tests/autopkgtest.sh --sample "$build" "$changes"
wait "$reproducible" || { cat "$build/reproducible.log"; fail "the second build of the package"; }
cat "$build/reproducible.log"
echo "ok: package"
