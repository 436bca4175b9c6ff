#!/bin/bash
# Checks the Windows files under Wine: the game's resources, its window's icon, the DLLs it needs, the
# game from the zip played through the end-to-end cases, the replay tool against the Linux one, the
# installer with its uninstaller, and the game at the system DPIs of high-density screens.
# Usage: windows_test.sh BUILD-DIR, inside tests/e2e/with-wine inside tests/e2e/with-xvfb, on a
# screen tall enough for the factor 2 (704 pixels and the frame).
set -euo pipefail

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
    BLOCKWELL="$1" BLOCKWELL_RUN="timeout 120 wine" REPLAY="$build/blockwell-replay" \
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
  local wid="" size
  timeout 60 wine "$work/zip/blockwell.exe" &
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name '^blockwell$' 2>/dev/null | head -1) && [ -n "$wid" ] && break
    sleep 0.05
  done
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
test_dpis
test_resources
test_window_icon
test_replay
test_installer
[ "$failures" = 0 ] || { echo "FAIL: $failures Windows checks failed" >&2; exit 1; }
echo "ok: windows"
