#!/bin/bash
# .ci/run over a stand-in make, first on PATH, that fails or stays running in the targets that a case
# names: each step in its order, those beside the others at the lowest priority, and nothing that the
# run started left running once it ends, whether a step failed, or the run was sent SIGTERM or SIGINT,
# or the interrupt of Ctrl-C reached its whole process group; on a disk without the room that a run
# takes, no step starts. Then the Makefile's recipes that start a job beside another command, and the
# set-up's test on three releases, over stand-ins of the scripts that they run, which stay running:
# Ctrl-C leaves nothing running either. A process counts as the case's where its environment holds
# the case's mark.
set -euo pipefail

ci_run=$(realpath "$(dirname "$0")/../.ci/run")
makefile=$(realpath "$(dirname "$0")/../Makefile")
real_make=$(command -v make)
work=$(mktemp -d)
run=""
trap 'end_left; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A stand-in make: it notes its target in steps, or in beside when run at the lowest priority, fails
# the target FAIL, and stays running in each of SLOW's targets with a child beside it, as a recipe's
# job started with &, which ignores SIGINT as those do.
write_make() {
  mkdir -p "$work/bin"
  cat >"$work/bin/make" <<'EOF'
#!/bin/sh
if [ "$(nice)" = 19 ]; then echo "$1" >>"$CI_RUN_MARK/beside"; else echo "$1" >>"$CI_RUN_MARK/steps"; fi
touch "$CI_RUN_MARK/started.$1"
case " $SLOW " in *" $1 "*) sleep 300 & sleep 300; exit ;; esac
[ "$1" != "$FAIL" ] || exit 2
EOF
  chmod +x "$work/bin/make"
}

# A copy of the Makefile and of the set-up's test on three releases in $work/tree, over stand-ins of
# the scripts that the recipes of windows-libraries and test-portable run, and of those that the test
# runs, which note that they started, as NAME and as NAME.ARGUMENT (its first argument's last part),
# and stay running until ended.
write_tree() {
  local script
  mkdir -p "$work/tree/build"
  cp "$makefile" "$work/tree/"
  mkdir -p "$work/tree/tests"
  cp "$(dirname "$makefile")/tests/setup_releases_test.sh" "$work/tree/tests/"
  for script in scripts/setup platform/windows/build-allegro platform/windows/build-sdl tests/portable_test.sh \
    packaging/build-portable tests/make-chroot tests/in-chroot; do
    mkdir -p "$work/tree/${script%/*}"
    # shellcheck disable=SC2016 # the stand-in expands them
    printf '#!/bin/sh\ntouch "$CI_RUN_MARK/started.${0##*/}" "$CI_RUN_MARK/started.${0##*/}.${1##*/}"\nsleep 300\n' \
      >"$work/tree/$script"
    chmod +x "$work/tree/$script"
  done
  printf '#!/bin/sh\n' >"$work/tree/scripts/setup"
}

# The processes, but for zombies, whose environment holds the mark $1, one id a line.
marked() {
  for environ in /proc/[0-9]*/environ; do
    grep -qsa "CI_RUN_MARK=$1" "$environ" || continue
    pid=${environ#/proc/}
    echo "${pid%/environ}"
  done
}

# Ends what a failed case left running.
end_left() {
  # shellcheck disable=SC2046 # the process ids, one word each
  [ -z "$run" ] || kill -KILL $(marked "$work/$run") 2>/dev/null || true
}

# Waits up to 20 s for file $1 to appear; fails saying that it awaited $2.
await_file() {
  for _ in $(seq 200); do
    [ ! -e "$1" ] || return 0
    sleep 0.1
  done
  fail "$run: waited 20 s for $2"
}

# Waits up to 30 s for process $1 to end, and gives its status.
await_end() {
  for _ in $(seq 300); do
    kill -0 "$1" 2>/dev/null || { wait "$1" && return 0 || return $?; }
    sleep 0.1
  done
  fail "$run: it still ran 30 s after it was stopped"
}

# Case $1: the command from $6 on (.ci/run unless given), in a process group of its own and heeding
# SIGINT, as a shell starts a command in the foreground, with FAIL and SLOW as given, sent signal $2
# to target $3 (run, or group) once the targets or scripts $4 have started, or none; it is to end with
# status $5, leaving nothing running.
check() {
  run=$1
  local mark="$work/$1" status=0 signal=$2 to=$3 started=$4 want=$5
  shift 5
  [ $# -gt 0 ] || set -- "$ci_run"
  mkdir "$mark"
  FAIL=$FAIL SLOW=$SLOW CI_RUN_MARK=$mark PATH="$work/bin:$PATH" env --default-signal=INT setsid "$@" \
    >"$mark.log" 2>&1 & pid=$!
  for target in $started; do
    await_file "$mark/started.$target" "$target to start"
  done
  case "$to" in run) kill "-$signal" "$pid" ;; group) kill "-$signal" -- "-$pid" ;; esac
  await_end "$pid" || status=$?
  left=$(marked "$mark" | paste -sd ' ')
  [ -z "$left" ] || fail "$run: processes left running after it ended: $(ps -o pid=,args= -p "${left// /,}")"
  [ "$status" = "$want" ] || fail "$run: it ended with status $status, not $want: $(cat "$mark.log")"
  echo "ok: $run"
}

# The disk's free space is the machine's; its own case below asks for more than any disk has.
export BLOCKWELL_DISK_NEEDED_GB=0
write_make
steps="test test-web test-windows test-arm64 check-hard package-test test-debian test-portable release-test fuzz"
FAIL="" SLOW="" check "every step passes" "" "" "" 0
[ "$(paste -sd ' ' "$work/every step passes/steps")" = "$steps" ] || fail "the steps ran out of order"
[ "$(paste -sd ' ' "$work/every step passes/beside")" = "windows-libraries test-setup portable" ] ||
  fail "the steps beside the others were not windows-libraries, test-setup and portable, at the lowest priority"
BLOCKWELL_DISK_NEEDED_GB=1000000 FAIL="" SLOW="" check "too little disk" "" "" "" 1
[ ! -e "$work/too little disk/steps" ] || fail "steps ran on a disk without the room for them"
grep -q "needs about 1000000 GB free" "$work/too little disk.log" || fail "too little disk was not named: $(cat "$work/too little disk.log")"
FAIL=test SLOW=windows-libraries check "a step fails while one runs beside it" "" "" "test windows-libraries" 2
FAIL="" SLOW="test windows-libraries" check "SIGTERM" TERM run "test windows-libraries" 143
FAIL="" SLOW="test windows-libraries" check "SIGINT" INT run "test windows-libraries" 130
FAIL="" SLOW="test windows-libraries" check "Ctrl-C, SIGINT to the process group" INT group "test windows-libraries" 130
FAIL="" SLOW="test-setup" check "SIGTERM while waiting on a step beside" TERM run "test-web test-setup" 143
write_tree
FAIL="" SLOW="" check "Ctrl-C in make windows-libraries" INT group "build-allegro build-sdl" 130 \
  "$real_make" -C "$work/tree" windows-libraries
FAIL="" SLOW="" check "Ctrl-C in make test-portable" INT group "portable_test.sh build-portable" 130 \
  "$real_make" -C "$work/tree" -o build test-portable
FAIL="" SLOW="" check "Ctrl-C in the set-up's test on three releases" INT group \
  "make-chroot.bookworm make-chroot.trixie make-chroot.sid" 130 "$work/tree/tests/setup_releases_test.sh" "$work/tree/build"
