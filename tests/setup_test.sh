#!/bin/bash
# Tests of scripts/setup over fake dpkg, dpkg-query and apt-get: which packages count as installed,
# and what it asks apt for. The machine is amd64; a package not named in a case is installed for
# both amd64 and arm64.
set -euo pipefail

setup=$(realpath "$(dirname "$0")/../scripts/setup")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes the fake commands into $work/bin. They read the case's packages from $work/db, lines of
# "name status arch [provides...]" ("name -" for a package dpkg never heard of), apt's candidates from
# $work/apt, lines of "name version" ("(none)" for a name that apt knows no installable package of, "-"
# for one it never heard of; any name not there has one), clang's version from $work/clang, and log
# to $work/log.
make_fakes() {
  mkdir "$work/bin"
  cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
for name; do :; done
case "$name" in -f*)
  awk '$2 != "-" { $1 = ""; print substr($0, 2) }' "$WORK/db"
  exit ;;
esac
lines=$(awk -v n="$name" '$1 == n' "$WORK/db")
[ -n "$lines" ] || lines="$name ii amd64
$name ii arm64"
echo "$lines" | awk '$2 != "-" { printf "%-3s %s\n", $2, $3; found = 1 } END { exit !found }'
FAKE
  cat >"$work/bin/dpkg" <<'FAKE'
#!/bin/sh
case "$1" in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) cat "$WORK/foreign" ;;
  *) echo "dpkg $*" >>"$WORK/log" ;;
esac
FAKE
  cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/sh
echo "apt-get $*" >>"$WORK/log"
FAKE
  cat >"$work/bin/apt-cache" <<'FAKE'
#!/bin/sh
for name; do :; done
candidate=$(awk -v n="$name" '$1 == n { print $2 }' "$WORK/apt")
[ "$candidate" != - ] || exit 0
printf '%s:\n  Installed: (none)\n  Candidate: %s\n  Version table:\n' "$name" "${candidate:-1.0-1}"
FAKE
  printf '#!/bin/sh\ncat "$WORK/clang"\n' >"$work/bin/clang"
  printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
  chmod +x "$work/bin"/*
}

# Runs setup for the groups $2 with the packages $3 (lines, `;` between them) and the foreign
# architectures $4; expects the dpkg and apt-get calls $5 (`;` between them), a dry run's own lists
# folder named LISTS. APT gives apt's candidates (`;` between them), CLANG the installed clang's version.
check() {
  local name=$1 groups=$2 db=$3 foreign=$4 want=$5 got
  echo "$db" | tr ';' '\n' >"$work/db"
  echo "$foreign" >"$work/foreign"
  echo "${APT:-}" | tr ';' '\n' >"$work/apt"
  echo "${CLANG:-14.0.6}" >"$work/clang"
  : >"$work/log"
  # shellcheck disable=SC2086 # the groups are words
  WORK=$work PATH="$work/bin:$PATH" "$setup" $groups >/dev/null
  got=$(sed 's/^apt-get -q -o DPkg::Lock::Timeout=600 /apt-get /; s,=/[^ ]*/\([a-z]*cache.bin\),=LISTS/\1,g; s,Lists=[^ ]*,Lists=LISTS,' "$work/log" |
    paste -sd ';' | sed 's/;/; /g')
  [ "$got" = "$want" ] || { echo "FAIL: $name: expected [$want], got [$got]" >&2; exit 1; }
  echo "ok: $name"
}

make_fakes
install="apt-get update; apt-get install -y --no-install-recommends"
check "everything installed" "play" "" "" ""
check "only the arm64 Allegro development package" "play" "liballegro4-dev ii arm64" "" \
  "$install liballegro4-dev"
check "removed, its configuration kept" "play" "cmake rc amd64" "" "$install cmake"
check "never installed" "all" "xdotool -" "" "$install xdotool"
check "an all-architecture package" "all" "xfonts-base ii all" "" ""
check "an arm64 package, only the native one" "arm64" "pkgconf ii amd64" "" \
  "dpkg --add-architecture arm64; $install pkgconf:arm64"
check "an arm64 package, arm64 already known" "arm64" "pkgconf ii amd64" "arm64" "$install pkgconf:arm64"
check "the native group, only arm64 packages" "all arm64" "libgtest-dev ii arm64" "arm64" \
  "$install libgtest-dev"
allegro=liballegro4.4:arm64
check "a virtual package, provided" "arm64" "liballegro4.4 -;liballegro4.4t64 ii arm64 liballegro4.4 (= 2:4.4.3.1-5)" \
  "arm64" ""
check "a virtual package, provided for amd64 alone" "arm64" \
  "liballegro4.4 -;liballegro4.4t64 ii amd64 liballegro4.4 (= 2:4.4.3.1-5)" "arm64" "$install $allegro"
check "a virtual package, provided by a removed one" "arm64" \
  "liballegro4.4 -;liballegro4.4t64 rc arm64 liballegro4.4 (= 2:4.4.3.1-5)" "arm64" "$install $allegro"
check "the clang runtime of clang 14" "all" "libclang-rt-14-dev -" "" "$install libclang-rt-14-dev"
CLANG=19 check "the clang runtime of clang 19" "all" "libclang-rt-19-dev -" "" "$install libclang-rt-19-dev"
CLANG=21.1.8 check "clang 21, its runtime installed" "all" "libclang-rt-14-dev -" "" ""
drivers="webkitgtk-webdriver -;webkit2gtk-driver -"
check "alternatives, the first installable" "web" "$drivers" "" "$install webkitgtk-webdriver"
APT="webkitgtk-webdriver -" check "alternatives, the first unknown to apt" "web" "$drivers" "" \
  "$install webkit2gtk-driver"
APT="webkitgtk-webdriver (none)" check "alternatives, the first only named by others, as on bookworm" "web" \
  "$drivers" "" "$install webkit2gtk-driver"
check "alternatives, the second installed" "web" "webkitgtk-webdriver -;webkit2gtk-driver ii amd64" "" ""
dry="apt-get -o Dir::State::Lists=LISTS -o Dir::Cache::pkgcache=LISTS/pkgcache.bin \
-o Dir::Cache::srcpkgcache=LISTS/srcpkgcache.bin \
-o APT::Sandbox::User=$(id -un) -o APT::Architectures::=amd64 -o APT::Architectures::=arm64"
check "a dry run, arm64 unknown to dpkg" "--dry-run arm64" "pkgconf ii amd64" "" \
  "$dry update; $dry --simulate install -y --no-install-recommends pkgconf:arm64"
