#!/bin/bash
# Checks the Windows files under Wine: the game's resources, its window's icon, the DLLs it needs, the
# game from the zip played through the end-to-end cases, the replay tool against the Linux one, the
# installer with its uninstaller, the game's window made larger, maximised and never smaller, unless a
# window manager keeps it so, and the game at the system DPIs of high-density screens.
# Usage: windows_test.sh BUILD-DIR, inside tests/e2e/with-wine inside tests/e2e/with-xvfb, on a
# screen tall enough for the factor 2 (704 pixels and the frame).
set -euo pipefail
# shellcheck source=tests/e2e/windows.sh
. "$(dirname "$0")/e2e/windows.sh"

# Left out: no_display, for a Windows program started without a display would spoil the prefix,
# and stop_signals, for Unix signals are no part of the Windows game. The hold in the background,
# the library's own on Windows, comes last, as it starts and stops a window manager. The pad cases
# play with tests/windows/xinput_stand_in.c in place of Windows' XInput DLL; pad_stall, its Escape
# rounds alone.
GAME_CASES="window first_frame same_picture drop_locks rows_removed game_over pad_moves pad_plug pad_stall hold"
# The files of the zip and of the installed game.
FILES=(ALLEGRO-LICENCE.txt LICENCE.txt README.txt SDL-LICENCE.txt blockwell.exe)
# Windows' own DLLs: the only ones that the game may import.
SYSTEM_DLLS=(advapi32 ddraw dsound gdi32 imm32 kernel32 msvcrt ole32 oleaut32 setupapi shell32 user32 version winmm)
VERSION=$(sed -n 's/^project(blockwell VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
# The system DPI that Wine's LogPixels sets, the screen (the test's, "-", or one of its own) and the
# window's factor. The short screen holds only the factor 1, which at 240 DPI is narrower than the
# least width that the system gives a window with a title bar.
DPIS="96 - 1
144 - 1
192 - 2
240 - 2
240 640x480x24 1"
# The changes of the game's window's size by the window manager's own sizing, in order, made while the
# game is held in the background and shown by the window's paints alone: the size asked for, the size
# that the window then has, and the factor that the picture is then shown at. The last asks for less
# than the size that the window opened at: it keeps that size, and shows the first picture again.
SIZES="501x803 501x803 2
1000x400 1000x400 1
100x100 192x352 1"
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\blockwell'

build=$(realpath "$1")
win=$build/windows
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Plays one end-to-end case with the Windows game at $1; stops the prefix's programs if it fails.
# With $3, it plays on an X server of its own with a screen of that size. An XInput DLL beside the
# game is loaded in place of Wine's; it reads the pad commands from a path that Windows programs see.
play_case() {
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;xinput1_4=n" PAD_PATH_PREFIX=Z: \
    BLOCKWELL="$1" BLOCKWELL_RUN="timeout 120 wine" REPLAY="$build/blockwell-replay" PIXELS="$build/pixels" \
    FAKE_TIME="$build/tests/libfake_time.so" ${3:+env XVFB_SCREEN=$3 tests/e2e/with-xvfb} \
    timeout 180 tests/e2e/game_test.sh "$2" ||
    { fail "game case $2"; timeout 30 wineserver -k || true; }
}

# The game as the zip holds it, with the XInput stand-in beside it, in every case that a display allows.
test_zip() {
  mkdir "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$win"/blockwell-*-win64.zip)
  local held
  held=$(find "$work/zip" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | paste -sd ' ')
  [ "$held" = "${FILES[*]}" ] || fail "the zip holds $held, not ${FILES[*]}"
  cp "$win/tests/windows/xinput1_4.dll" "$work/zip/"
  for c in $GAME_CASES; do
    play_case "$work/zip/blockwell.exe" "$c"
  done
}

# The icon group that wrestool finds in $1 with the options $2... is the game's icon: every size from
# 16 to 256 pixels, drawn as the Linux icons are.
check_icon() {
  local exe=$1 sizes
  shift
  rm -rf "$work/icon" && mkdir "$work/icon"
  wrestool -x -t14 "$@" "$exe" -o "$work/icon/all.ico" || fail "no icon in ${exe##*/}"
  sizes=$(icotool -l "$work/icon/all.ico" | sed -n 's/.*--width=\([0-9]*\) .*/\1/p' | paste -sd ' ')
  [ "$sizes" = "16 32 48 64 128 256" ] || fail "the icon of ${exe##*/} has the sizes $sizes"
  icotool -x -o "$work/icon" -w 256 "$work/icon/all.ico"
  [ "$(tests/e2e/differing-pixels "$work"/icon/all_*_256x256x*.png "$win/icons/256x256/apps/blockwell.png")" = 0 ] ||
    fail "the icon of ${exe##*/} is not the Linux one"
}

# The game imports only DLLs that Windows itself has: the compiler's, Allegro and SDL are built in.
test_imports() {
  local dlls others
  dlls=$(x86_64-w64-mingw32-objdump -p "$win/blockwell.exe" | sed -n 's/^\tDLL Name: //p' | tr '[:upper:]' '[:lower:]') ||
    { fail "objdump could not read the imports of blockwell.exe"; return; }
  grep -qx kernel32.dll <<<"$dlls" || { fail "blockwell.exe imports no kernel32.dll: $dlls"; return; }
  others=$({ grep -vxF -f <(printf '%s.dll\n' "${SYSTEM_DLLS[@]}") <<<"$dlls" || true; } | paste -sd ' ')
  [ -z "$others" ] || fail "blockwell.exe needs DLLs that Windows lacks: $others"
  echo "ok: imports"
}

# The game's icon, under the name that Allegro gives its window, the version information, and the
# installer's icon.
test_resources() {
  local exe=$work/zip/blockwell.exe
  check_icon "$exe" -n ALLEGRO_ICON
  wrestool -x --raw -t16 "$exe" | iconv -f UTF-16LE -t UTF-8 | tr -c '[:print:]' '\n' >"$work/version"
  for value in ProductName blockwell FileVersion "$VERSION" "Expat licence"; do
    grep -q "$value" "$work/version" || fail "the version information lacks $value"
  done
  check_icon "$(ls "$win"/blockwell-*-win64-setup.exe)"
  echo "ok: resources"
}

# Writes the first picture of window $1's _NET_WM_ICON (width, height, then ARGB pixels) as PNG $2.
window_icon() {
  xprop -id "$1" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON | tr -d ' ' | cut -d= -f2 | tr ',' '\n' |
    awk 'NR == 1 { w = $1 } NR == 2 { printf "# ImageMagick pixel enumeration: %d,%d,255,srgba\n", w, $1 }
         NR > 2 && NR <= 2 + w * w { i = NR - 3; p = $1
           printf "%d,%d: (%d,%d,%d,%d)\n", i % w, int(i / w), int(p / 65536) % 256, int(p / 256) % 256, p % 256,
             int(p / 16777216) }' >"$work/icon.txt"
  convert "txt:$work/icon.txt" -background black -flatten "$2"
}

# Under Wine, the game's window shows the game's icon: the one of the size that Wine hands X.
test_window_icon() {
  local wid size
  timeout 60 wine "$work/zip/blockwell.exe" &
  wid=$(shown_window blockwell)
  if [ -z "$wid" ]; then
    fail "no visible game window within 15 s"
  else
    window_icon "$wid" "$work/shown.png"
    size=$(identify -format %w "$work/shown.png")
    convert "$win/icons/${size}x$size/apps/blockwell.png" -background black -flatten "$work/drawn.png"
    [ "$(tests/e2e/differing-pixels "$work/shown.png" "$work/drawn.png")" = 0 ] ||
      fail "the window's $size-pixel icon is not the game's"
    echo "ok: window icon, $size pixels"
  fi
  timeout 30 wineserver -k || true
  wait
}

# Prints what is wrong with the game's window, which should be $1 (WxH, or "-" for any size at least
# the 192x352 that it opened at) and show the picture $3 (192x352) enlarged $2 times, centred on
# black: the part left over above and to the left half of that left over, rounded down. Prints
# nothing when all is right. With $3 "replay", the picture is the replay tool's frame of the piece
# that the window shows. The window is looked for afresh, as Wine may make a new one for a new state.
picture_fault() {
  local want=$1 m=$2 wid w h left top n
  wid=$(shown_window blockwell 1)
  [ -n "$wid" ] || { echo "no game window ($(game_state))"; return; }
  read -r w h _ < <(window_place "$wid")
  if [ "$want" != - ] && [ "${w}x$h" != "$want" ]; then echo "the window is ${w}x$h, not $want"; return; fi
  if ((w < 192 || h < 352)); then echo "the window is ${w}x$h, below 192x352"; return; fi
  if ((192 * m > w || 352 * m > h || (192 * m + 192 <= w && 352 * m + 352 <= h))); then
    echo "$m is not the largest factor that a ${w}x$h window holds"
    return
  fi
  left=$(((w - 192 * m) / 2)) top=$(((h - 352 * m) / 2))
  client_shot "$wid" "$work/shown.png" || { echo "no screenshot"; return; }
  if [ "$3" = replay ]; then
    convert "$work/shown.png" -crop "$((192 * m))x$((352 * m))+$left+$top" +repage -sample '192x352!' "$work/seen.png"
    n=$(convert "$work/seen.png" -crop 1x352+85+0 -depth 8 txt:- | awk -F'[,: ]+' '/#FFFFFF/ { print int($2 / 16); exit }')
    [ -n "$n" ] || { echo "no piece in the spawn column"; return; }
    echo "$n" >"$work/row"
    printf 'clock 2\npiece 5 %s 0 0\nframe %s\n' "$n" "$work/replay.bmp" | "$build/blockwell-replay"
    set -- "$1" "$2" "$work/replay.bmp"
  fi
  convert -size "${w}x$h" xc:black \( "$3" -sample "$((192 * m))x$((352 * m))!" \) -geometry "+$left+$top" \
    -composite "$work/expected.png"
  n=$(tests/e2e/differing-pixels "$work/shown.png" "$work/expected.png")
  [ "$n" = 0 ] || echo "$n pixels differ from the picture enlarged $m times at +$left+$top of ${w}x$h"
}

# Waits up to 20 s for picture_fault $1 $2 replay to find nothing, the piece in a row other than $3;
# fails with what it found last, and $4.
expect_fallen() {
  for _ in $(seq 40); do
    expect_picture "$1" "$2" replay "$4" || return 1
    [ "$(cat "$work/row")" = "$3" ] || return 0
    sleep 0.5
  done
  fail "$4: the piece stayed in row $3 for 20 s"
  return 1
}

# Waits up to 20 s for picture_fault $1 $2 $3 to find nothing; fails with what it found last, and $4.
expect_picture() {
  local fault=""
  for _ in $(seq 40); do
    fault=$(picture_fault "$1" "$2" "$3")
    [ -n "$fault" ] || return 0
    sleep 0.5
  done
  fail "$4: $fault"
  return 1
}

# Changes the size of the game's window in the way $1, as a player would through the window manager:
# by its own sizing to $2, or by its maximising and back.
change_size() {
  local wid
  wid=$(shown_window blockwell)
  case "$1" in
    size) xdotool windowsize "$wid" "${2%x*}" "${2#*x}" ;;
    maximise) wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz ;;
    restore) wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz ;;
  esac
}

# The game's window under openbox. Held in the background behind another window, its picture is
# taken at its first size; each change of size in SIZES then shows that picture at the factor that
# fits, by the window's paints alone. Maximised, the window comes in front, as a maximised window does
# on Windows, and the game plays on at the factor 3, held again behind the other window too, each
# picture the replay tool's frame of its piece; restored, the window and the picture are the first
# ones again; and Escape ends the game with 0.
test_sizes() {
  local other game wm message
  # a fresh start of the prefix's programs, whatever the cases before left running
  timeout 30 wineserver -k || true
  openbox >/dev/null 2>&1 &
  wm=$!
  timeout 10 sh -c 'until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.05; done' ||
    fail "the sizes: openbox never took the screen"
  xmessage -geometry +900+100 "another window" >/dev/null 2>&1 &
  message=$!
  other=$(shown_window xmessage)
  echo 2 >"$work/clock"
  LD_PRELOAD="$build/tests/libfake_time.so" BLOCKWELL_TEST_TIME_FILE="$work/clock" \
    timeout 900 wine "$work/zip/blockwell.exe" 2>"$work/game.err" &
  game=$!
  if [ -z "$other" ]; then
    fail "the sizes: no other window within 15 s"
  elif held_sizes "$other" && maximised "$other" && in_front; then
    expect_escape_end "$game" && echo "ok: sizes"
  fi
  kill "$wm" "$message" 2>/dev/null || true
  timeout 30 wineserver -k || true
  wait
}

# Whether the game of test_sizes still runs, for a message.
game_state() {
  kill -0 "$game" 2>/dev/null && echo "the game runs" || echo "the game has ended: $(tail -c 300 "$work/game.err" | tr '\n' ' ')"
}

# Saves the client area of window $1 as PNG $2.
client_shot() {
  timeout 10 import -window root -crop "$(window_place "$1" | awk '{ printf "%dx%d+%d+%d", $1, $2, $3, $4 }')" \
    +repage "$2"
}

# Waits up to 10 s for the game's picture to stay the same for half a second, and keeps it as held.png.
await_held() {
  local wid
  wid=$(shown_window blockwell)
  client_shot "$wid" "$work/held.png"
  for _ in $(seq 20); do
    sleep 0.5
    client_shot "$wid" "$work/still.png"
    [ "$(tests/e2e/differing-pixels "$work/held.png" "$work/still.png")" = 0 ] && return
    mv "$work/still.png" "$work/held.png"
  done
  fail "the game behind another window was not held within 10 s"
  return 1
}

# Puts the game's window in front and then window $1, so that the game is held behind it, and waits for
# the game to be held. The game's window first: Wine's activation of a window that it maximises or
# restores is its own, not the window manager's, which may still take window $1 for the active one.
hold_behind() {
  in_front || return 1
  timeout 10 xdotool windowactivate --sync "$1" || { fail "the other window not active within 10 s"; return 1; }
  await_held
}

# The game held behind window $1, its picture kept as held.png, then shown at each size.
held_sizes() {
  local asked kept m
  expect_picture 192x352 1 replay "the game's first picture" || return 1
  hold_behind "$1" || return 1
  expect_picture 192x352 1 replay "the held game's first picture" || return 1
  while read -r asked kept m; do
    change_size size "$asked"
    expect_picture "$kept" "$m" "$work/held.png" "held, asked for $asked" || return 1
  done <<<"$SIZES"
  kept_small
}

# A window manager that keeps the game's window smaller than its least size, as a tiling one may: for
# 5 s, whenever the window is not 100x100, it is made so again. The game brings its window back to
# its least size a few times, then lets it be, rather than the two changing its size for ever; made
# larger, then 100x100 once more, it is brought back again.
kept_small() {
  local wid w h changes=0
  wid=$(shown_window blockwell)
  for _ in $(seq 100); do
    read -r w h _ < <(window_place "$wid")
    if [ "${w}x$h" != 100x100 ]; then
      changes=$((changes + 1))
      xdotool windowsize "$wid" 100 100 || true
    fi
    sleep 0.05
  done
  ((changes <= 5)) || { fail "kept at 100x100, the game's window changed its size $changes times in 5 s"; return 1; }
  sleep 1
  read -r w h _ < <(window_place "$wid")
  [ "${w}x$h" = 100x100 ] || { fail "kept at 100x100, the game's window became ${w}x$h"; return 1; }
  change_size size 501x803
  expect_picture 501x803 2 "$work/held.png" "kept small, then made larger" || return 1
  change_size size 100x100
  expect_picture 192x352 1 "$work/held.png" "kept small, made larger, then asked for 100x100"
}

# Maximised, the game comes in front and plays on at the factor 3, and is held so behind window $1;
# restored, it is back at its first size and picture, held behind window $1 again. Once maximised, the
# game's window is kept above the others, so that window $1 in front covers none of it: Wine sets the
# window's states anew as it maximises it.
maximised() {
  change_size maximise
  timeout 10 sh -c "until xprop -id $(shown_window blockwell) _NET_WM_STATE | grep -q MAXIMIZED_HORZ; do sleep 0.05; done" ||
    { fail "the game's window not maximised within 10 s"; return 1; }
  wmctrl -i -r "$(shown_window blockwell)" -b add,above
  expect_picture - 3 replay "maximised and in play" || return 1
  expect_fallen - 3 "$(cat "$work/row")" "maximised and in play, the piece falling" || return 1
  hold_behind "$1" || return 1
  expect_picture - 3 replay "maximised and held" || return 1
  change_size restore
  expect_picture 192x352 1 replay "restored" || return 1
  hold_behind "$1" || return 1
  expect_picture 192x352 1 replay "restored and held"
}

# The game's window in front, with the pointer on it.
in_front() {
  local wid
  wid=$(shown_window blockwell)
  timeout 10 xdotool windowactivate --sync "$wid" || { fail "the game's window not active within 10 s"; return 1; }
  xdotool mousemove --window "$wid" 100 100
}

# Escape, held down until the game reads it, ends the game of process $1 within 30 s, with 0.
expect_escape_end() {
  local status=0
  xdotool keydown Escape
  timeout 30 tail --pid="$1" -f /dev/null || { xdotool keyup Escape; fail "the game did not end within 30 s of Escape"; return 1; }
  xdotool keyup Escape
  wait "$1" || status=$?
  [ "$status" = 0 ] || { fail "Escape ended the game with $status"; return 1; }
}

# Runs replay script $1 with the tool $2... in folder $3: output, errors, status and pictures.
replay_into() {
  local script=$1 dir=$2
  shift 2
  mkdir -p "$dir/docs"
  (cd "$dir" && "$@" <"$script" >out 2>err && echo 0 >status || echo $? >status)
}

# The Windows replay tool does what the Linux one does on each replay case, bar CRLF line ends.
test_replay() {
  for script in "$PWD"/tests/fuzz/corpus/*.replay "$PWD"/docs/*.replay; do
    local name=${script#"$PWD"/}
    replay_into "$script" "$work/replay/linux" "$build/blockwell-replay"
    replay_into "$script" "$work/replay/windows" timeout 60 wine "$win/blockwell-replay.exe"
    sed -i 's/\r$//' "$work/replay/windows/out" "$work/replay/windows/err"
    diff -r "$work/replay/linux" "$work/replay/windows" >&2 || fail "replay of $name differs"
    rm -rf "$work/replay"
  done
  echo "ok: replay cases"
}

# Waits up to $1 seconds for the path $2 to go.
wait_gone() {
  for _ in $(seq $(($1 * 10))); do
    [ -e "$2" ] || return 0
    sleep 0.1
  done
  return 1
}

# Installs silently, plays the installed game's first frame, uninstalls silently.
test_installer() {
  local dir="$WINEPREFIX/drive_c/Program Files/blockwell"
  local link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/blockwell.lnk"
  timeout 120 wine "$win"/blockwell-*-win64-setup.exe /S || fail "the installer failed"
  for f in "${FILES[@]}" uninstall.exe; do
    [ -f "$dir/$f" ] || fail "not installed: $f"
  done
  [ -f "$link" ] || fail "no Start-menu shortcut"
  timeout 60 wine reg query "$UNINSTALL_KEY" >"$work/entry" 2>&1 || fail "no uninstall entry"
  for value in UninstallString "DisplayVersion.*$VERSION" "DisplayIcon.*blockwell.exe" "Publisher.*blockwell" \
    "EstimatedSize.*0x[1-9a-f]"; do
    grep -q "$value" "$work/entry" || fail "the uninstall entry lacks $value"
  done
  play_case "$dir/blockwell.exe" first_frame
  # The uninstaller runs a copy of itself from the temporary folder and returns at once.
  timeout 120 wine "$dir/uninstall.exe" /S || fail "the uninstaller failed"
  wait_gone 60 "$dir" || fail "files left after uninstalling: $(ls "$dir")"
  [ ! -e "$link" ] || fail "the shortcut is left after uninstalling"
  ! timeout 60 wine reg query "$UNINSTALL_KEY" >/dev/null 2>&1 || fail "the uninstall entry is left"
  echo "ok: installer"
}

# Sets the system DPI for the programs started next. Wine's server is let end before, so that the
# setting is written from the test's display, and after, so that it is saved and read afresh.
set_dpi() {
  timeout 60 wineserver -w || fail "Wine's server did not end within 60 s"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$1" \
    >"$WINEPREFIX/drive_c/dpi.reg"
  timeout 60 wine regedit /S 'C:\dpi.reg' || fail "LogPixels $1 was not set"
  timeout 60 wineserver -w || fail "Wine's server did not end within 60 s"
}

# At the system DPI $1 the game's window opens at the factor $2; made 100x100 by another program, as
# a window manager may, it is brought back to that size, and plays on at that factor.
test_least_size() {
  local game size=$((192 * $2))x$((352 * $2))
  set_dpi "$1"
  echo 2 >"$work/clock"
  LD_PRELOAD="$build/tests/libfake_time.so" BLOCKWELL_TEST_TIME_FILE="$work/clock" \
    timeout 120 wine "$work/zip/blockwell.exe" 2>"$work/game.err" &
  game=$!
  if expect_picture "$size" "$2" replay "at $1 DPI, the first picture"; then
    change_size size 100x100
    expect_fallen "$size" "$2" "$(cat "$work/row")" "at $1 DPI, asked for 100x100" && echo "ok: least size at $1 DPI"
  fi
  timeout 30 wineserver -k || true
  wait "$game" || true
  set_dpi 96
}

# The game from the zip at each system DPI: it starts, at its factor, with the checks of the X11 scales.
test_dpis() {
  while read -r dpi screen k; do
    set_dpi "$dpi"
    echo "LogPixels $dpi, screen $screen:"
    SCALE=$k play_case "$work/zip/blockwell.exe" round_scaled "${screen#-}"
  done <<<"$DPIS"
  set_dpi 96
}

test_imports
test_zip
test_sizes
test_dpis
test_least_size 192 2
test_resources
test_window_icon
test_replay
test_installer
[ "$failures" = 0 ] || { echo "FAIL: $failures Windows checks failed" >&2; exit 1; }
echo "ok: windows"
