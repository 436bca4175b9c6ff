#!/bin/bash
# Tests of scripts/setup over fake dpkg, dpkg-query and apt-get: which packages count as installed,
# and what it asks apt for; and that it waits while another program holds apt's lists, over apt's
# real locking. The machine is amd64; a package not named in a case is installed for both amd64 and
# arm64. apt reads a configuration of the test's own, with empty lists and no sources, so that no
# case touches the machine's apt or the network.
set -euo pipefail

setup=$(realpath "$(dirname "$0")/../scripts/setup")
real_apt_get=$(command -v apt-get)
work=$(mktemp -d)
holder=""
trap 'kill $holder 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/apt-state/lists/partial" "$work/apt-state/cache/archives/partial" "$work/apt-state/sources"
printf 'Dir::State::Lists "%s/apt-state/lists/";\nDir::Cache "%s/apt-state/cache/";\nDir::Etc::SourceList "/dev/null";\nDir::Etc::SourceParts "%s/apt-state/sources/";\n' \
  "$work" "$work" "$work" >"$work/apt.conf"
export APT_CONFIG="$work/apt.conf"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Writes the fake commands into $work/bin. They read the case's packages from $work/db, lines of
# "name status arch [provides...]" ("name -" for a package dpkg never heard of), apt's candidates from
# $work/apt, lines of "name version" ("(none)" for a name that apt knows no installable package of, "-"
# for one it never heard of; any name not there has one), clang's version from $work/clang, and log
# to $work/log. Where REAL_APT_GET names the real apt-get, the update runs it too, which takes the
# lists' lock.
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
case " $* " in *" update "*) [ -z "${REAL_APT_GET:-}" ] || "$REAL_APT_GET" -qq update || exit ;; esac
echo "apt-get $*" >>"$WORK/log"
FAKE
  cat >"$work/bin/apt-cache" <<'FAKE'
#!/bin/sh
for name; do :; done
candidate=$(awk -v n="$name" '$1 == n { print $2 }' "$WORK/apt")
[ "$candidate" != - ] || exit 0
printf '%s:\n  Installed: (none)\n  Candidate: %s\n  Version table:\n' "$name" "${candidate:-1.0-1}"
FAKE
  # shellcheck disable=SC2016 # the fake reads WORK when it runs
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
  [ "$got" = "$want" ] || fail "$name: expected [$want], got [$got]"
  echo "ok: $name"
}

# Holds the lock on file $1 as apt takes it, a POSIX record lock, noting $2.held once it does, until
# file $2 appears or a minute has passed.
hold_lock() {
  python3 -c 'import fcntl, os, sys, time
lock = open(sys.argv[1], "w")
fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
open(sys.argv[2] + ".held", "w").write("held")
for _ in range(1200):
    if os.path.exists(sys.argv[2]):
        break
    time.sleep(0.05)' "$1" "$2"
}

# Waits up to 30 s for file $1 to hold text $2, while process $3 runs; fails saying it awaited $4.
await_text() {
  for _ in $(seq 300); do
    ! grep -qs "$2" "$1" || return 0
    kill -0 "$3" 2>/dev/null || fail "$4; its output: $(cat "$1")"
    sleep 0.1
  done
  fail "$4, for 30 s"
}

# The set-up, with a package missing, while another program holds apt's lists: it waits, saying so,
# and updates them once that program lets go.
check_lists_held() {
  echo "cmake -" >"$work/db"
  for file in log apt foreign; do : >"$work/$file"; done
  hold_lock "$work/apt-state/lists/lock" "$work/release" & holder=$!
  await_text "$work/release.held" held "$holder" "the lock's holder to take it"
  REAL_APT_GET=$real_apt_get WORK=$work PATH="$work/bin:$PATH" timeout 60 "$setup" play >"$work/said" 2>&1 & set_up=$!
  await_text "$work/said" "waiting for another program to release $work/apt-state/lists/lock" "$set_up" \
    "the set-up to wait for the lists' lock"
  touch "$work/release"
  wait "$holder"
  wait "$set_up" || fail "the set-up failed once the lists' lock was let go: $(cat "$work/said")"
  got=$(sed 's/^apt-get -q -o DPkg::Lock::Timeout=600 /apt-get /' "$work/log" | paste -sd ';')
  [ "$got" = "apt-get update;apt-get install -y --no-install-recommends cmake" ] ||
    fail "the lists held: expected an update and an install, got [$got]"
  echo "ok: the lists held by another program"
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
check_lists_held
check "a dry run, arm64 unknown to dpkg" "--dry-run arm64" "pkgconf ii amd64" "" \
  "$dry update; $dry --simulate install -y --no-install-recommends pkgconf:arm64"
