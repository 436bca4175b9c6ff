#!/bin/bash
# End-to-end tests of the game in a real X server: real key events, real screenshots.
# Usage: game_test.sh CASE, with BLOCKWELL, REPLAY, FAKE_TIME and PIXELS (the screen reader, built for
# the machine that runs the X server) naming the built files;
# BLOCKWELL_RUN, when set, is the command that starts BLOCKWELL, such as wine for the Windows game;
# VIRTUAL_PAD, when set, names the preload of stand-in game controllers, and PAD_PATH_PREFIX, when set,
# goes before the path of their command file, as a drive letter for a Windows stand-in;
# E2E_KEEP, when set, names a folder that receives the screenshots of a failed case; E2E_FIRST_FRAME,
# when set, names the file that receives first_frame's screenshot, and FILE.row the piece's row in it,
# to compare with another build's picture of the same state.
set -euo pipefail

RED="#FF0000" BLACK="#000000" WHITE="#FFFFFF" BLUE="#0000AA"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
game=""
pad_env=() pad_preload=""
trap 'cleanup' EXIT
# shellcheck source=tests/e2e/windows.sh
. "$here/windows.sh"

cleanup() {
  [ -n "$game" ] && kill -9 "$game" 2>/dev/null || true
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  [ -z "${E2E_KEEP:-}" ] || cp "$work"/*.png "$E2E_KEEP" 2>/dev/null || true
  exit 1
}

# Sets the clock that the next new piece's kind is taken from: 2 gives an O, 3 a lying I.
set_clock() {
  echo "$1" >"$work/clock"
}

# Starts the game in the background, its pid in game. A shell without job control starts it with
# Ctrl+C and the quit signal ignored, which the game would keep ignoring; a terminal's game has them.
# env itself takes no preload: the clock's library may be built for another machine, as for QEMU.
launch_game() {
  # shellcheck disable=SC2086 # the runner is a command with its words
  env --default-signal=INT,QUIT LD_PRELOAD="$FAKE_TIME$pad_preload" BLOCKWELL_TEST_TIME_FILE="$work/clock" \
    "${pad_env[@]}" ${BLOCKWELL_RUN:-} "$BLOCKWELL" >"$work/out" 2>&1 &
  game=$!
}

# Starts the game with the clock at $1 seconds and waits for its window.
# Only a window already shown can take the focus, so the wait is for a visible one; a slow start,
# as under Wine or QEMU, may take seconds.
start_game() {
  set_clock "$1"
  launch_game
  wid=$(shown_window blockwell 15)
  [ -n "$wid" ] || fail "no visible game window within 15 s"
  timeout 10 xdotool windowfocus --sync "$wid" || fail "the game window never took the focus"
  # Under Wine the keys reach the game only while the pointer is over its window.
  xdotool mousemove --window "$wid" 96 176
  # The keyboard is installed before the first frame, which shows the piece.
  wait_until 160x320+16+16 "*$WHITE*"
}

# Holds a key for $2 seconds: long enough for the game's loop to sample it.
press() {
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

# Runs the screen reader with the arguments given; a window gone fails the case, saying so.
pixels() {
  local status=0
  "$PIXELS" "$@" || status=$?
  [ "$status" != 3 ] || fail "the game's window is gone ($(game_state))"
  return "$status"
}

# Saves the window's picture as $1.png, cut from the screen's. A window enlarged by a factor k is
# kept whole as $1-full.png, and $1.png is then that picture reduced by k with point sampling, the
# size that every check reads.
shot() {
  pixels shot "$wid" "$work/$1.png" "$work/$1-full.png" || fail "no screenshot of the screen"
}

# Whether the game still runs, for a message.
game_state() {
  kill -0 "$game" 2>/dev/null && echo "the game runs" || echo "the game has ended"
}

# The distinct colours of a region WxH+X+Y of a screenshot, sorted, on one line.
colours() {
  "$PIXELS" colours "$work/$1.png" "$2"
}

expect_colours() {
  local got
  got=$(colours "$1" "$2")
  [ "$got" = "$3" ] || fail "$1 region $2: expected $3, got $got"
}

# Waits up to 20 s until the colours of a region of the window match a pattern, such as "$BLUE" or
# "*$WHITE*".
wait_until() {
  pixels wait "$wid" "$1" "$2" 20 "$work/wait.png" >"$work/seen" ||
    fail "region $1 never showed $2 (last $(cat "$work/seen"))"
}

# Waits up to $1 seconds for the game to end; sets status to its exit status (a death by signal
# is the status to check, not a line for the log). $2, if given, says what was sent to the game.
wait_exit() {
  for _ in $(seq $(($1 * 20))); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$game" 2>/dev/null && fail "game still running after $1 s${2:+ ($2)}"
  status=0
  wait "$game" 2>/dev/null || status=$?
  game=""
}

# Fails if the game's window is shown $1 polls after Escape, past the 5 s that it has to go, or
# elsewhere than at $2, its place before.
expect_leaving_window() {
  local now
  now=$(shown_place "$wid")
  # a second look at one elsewhere: Wine moves a window just after it hides it
  [ -z "$now" ] || [ "$now" = "$2" ] || now=$(shown_place "$wid")
  [ -n "$now" ] || return 0
  (($1 <= 100)) || fail "the game's window still shown 5 s after Escape"
  [ "$now" = "$2" ] || fail "after Escape the game's window was shown at $now, not at $2"
}

# Escape ends the game: its window goes within 5 s, a sign that the game has read the key, and stays
# where it was until then; the game ends within 10 s. Under Wine in an X server with no window
# manager, each window that Wine hides waits 2 s for a window manager's answer that never comes.
quit_with_escape() {
  local place i
  place=$(window_place "$wid")
  press Escape 0.2
  for i in $(seq 200); do
    kill -0 "$game" 2>/dev/null || break
    expect_leaving_window "$i" "$place"
    sleep 0.05
  done
  wait_exit 1 Escape
  [ "$status" = 0 ] || fail "Escape ended the game with status $status"
  [ ! -s "$work/out" ] || fail "the game printed: $(cat "$work/out")"
}

# The row of the O piece's top squares, found in the spawn column.
o_piece_row() {
  for r in $(seq 1 19); do
    if [ "$(colours "$1" "15x15+80+$((r * 16))")" = "$WHITE" ]; then
      echo "$r"
      return
    fi
  done
  fail "no piece square in the spawn column"
}

# The size of the game's window, WxH.
window_size() {
  xdotool getwindowgeometry --shell "$wid" | awk -F= '$1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { print w "x" $2 }'
}

case_window() {
  start_game 0
  geometry=$(window_size)
  [ "$geometry" = "192x352" ] || fail "window is $geometry"
  quit_with_escape
}

# Clock 2 gives the O piece: two columns, two rows, at the spawn column 5.
case_first_frame() {
  start_game 2
  shot first
  quit_with_escape
  for wall in 192x16+0+0 192x16+0+336 16x352+0+0 16x352+176+0; do
    expect_colours first "$wall" "$RED"
  done
  r=$(o_piece_row first)
  if [ -n "${E2E_FIRST_FRAME:-}" ]; then
    cp "$work/first.png" "$E2E_FIRST_FRAME"
    echo "$r" >"$E2E_FIRST_FRAME.row"
  fi
  for square in "80+$((r * 16))" "96+$((r * 16))" "80+$((r * 16 + 16))" "96+$((r * 16 + 16))"; do
    expect_colours first "15x15+$square" "$WHITE"
  done
  expect_colours first "1x32+95+$((r * 16))" "$BLACK"
  expect_colours first "1x32+111+$((r * 16))" "$BLACK"
  expect_colours first "32x1+80+$((r * 16 + 15))" "$BLACK"
  expect_colours first "32x1+80+$((r * 16 + 31))" "$BLACK"
  [ "$r" = 1 ] || expect_colours first "160x$((r * 16 - 16))+16+16" "$BLACK"
  expect_colours first "160x$((320 - r * 16 - 16))+16+$((r * 16 + 32))" "$BLACK"
  whites=$(convert "$work/first.png" -fill black +opaque white -format '%[fx:int(mean*w*h+0.5)]' info:)
  [ "$whites" = 900 ] || fail "expected four 15x15 squares, found $whites white pixels"
}

# The white cells of a screenshot, the falling piece's, as column,row pairs in reading order.
piece_cells() {
  "$PIXELS" cells "$work/$1.png" "$WHITE"
}

# Waits up to 20 s until the piece's cells, as piece_cells gives them, match the awk condition $1
# over the columns c[1..4] and rows r[1..4]; $2 says what was awaited.
wait_piece() {
  local status=0
  pixels piece "$wid" "$1" 20 "$work/piece.png" >"$work/cells" || status=$?
  cells=$(cat "$work/cells")
  [ "$status" = 0 ] || fail "the piece never $2 (last seen at $cells)"
}

# Clock 3 gives lying I pieces. Held Down drops the first into the bottom row long before gravity
# would; held Left takes a piece to the left wall; held Up stands one up. Each is awaited in pieces
# to come too, as an emulator's screenshots may be slower than a piece's fall.
case_moves() {
  start_game 3
  press Down 1.2
  shot dropped
  expect_colours dropped "64x16+80+320" "$BLUE"
  xdotool keydown Left
  wait_piece 'c[1] == 1 && c[4] == 4 && r[1] == r[4]' "lay against the left wall"
  xdotool keyup Left
  xdotool keydown Up
  wait_piece 'c[1] == c[4] && r[4] == r[1] + 3' "stood up"
  xdotool keyup Up
  quit_with_escape
}

# The screen reader reads what ImageMagick reads: the window's picture as import takes it, reduced
# as -sample reduces it, and the colours and the piece's cells in it, at the factor 1 in openbox's
# frame, away from the screen's corner, and at the factor 2.
case_screen_reader() {
  start_openbox
  round_screen_reader
  XVFB_SCREEN=1280x1200x24 XFT_DPI=192 "$here/with-xvfb" "$0" round_screen_reader ||
    fail "the screen reader at factor 2"
  kill "$wm"
}

# One factor: the game stopped in play, so that both read the same picture.
round_screen_reader() {
  local w h x y want
  [ -z "${XFT_DPI:-}" ] || echo "Xft.dpi: $XFT_DPI" | xrdb -merge
  start_game 3
  kill -s STOP "$game"
  shot reader
  read -r w h x y < <(window_place "$wid")
  timeout 10 import -window root -crop "${w}x$h+$x+$y" +repage "$work/imported.png"
  convert "$work/imported.png" -sample '192x352!' "$work/sampled.png"
  kill -s CONT "$game"
  quit_with_escape
  differing=$("$here/differing-pixels" "$work/sampled.png" "$work/reader.png")
  [ "$differing" = 0 ] || fail "a ${w}x$h window: $differing pixels differ from ImageMagick's picture"
  for region in 192x352+0+0 160x320+16+16 64x16+80+32 15x15+80+16 300x400+100+100; do
    want=$(convert "$work/sampled.png" -crop "$region" +repage -unique-colors -depth 8 txt:- |
      awk 'NR > 1 { print $3 }' | LC_ALL=C sort -u | paste -sd ' ')
    [ "$(colours reader "$region")" = "$want" ] || fail "region $region: $(colours reader "$region"), not $want"
  done
  want=$(convert "$work/sampled.png" -sample '12x22!' -depth 8 txt:- |
    awk -F'[,: ]+' 'NR > 1 && /#FFFFFF/ { printf "%s%d,%d", n++ ? " " : "", $1, $2 }')
  [ "$(piece_cells reader)" = "$want" ] || fail "the piece at $(piece_cells reader), not $want"
}

# The replay tool's picture of the same state is the window's, pixel for pixel.
case_same_picture() {
  start_game 2
  shot window
  quit_with_escape
  expect_replay_frame window
}

# Screenshot $1 is the replay tool's frame of the game started with clock 2, with its O piece at
# the row that the screenshot shows.
expect_replay_frame() {
  r=$(o_piece_row "$1")
  printf 'clock 2\npiece 5 %s 0 0\nframe %s\n' "$r" "$work/replay.bmp" | "$REPLAY"
  differing=$("$here/differing-pixels" "$work/$1.png" "$work/replay.bmp")
  [ "$differing" = 0 ] || fail "$1: $differing pixels differ from the replay tool's frame"
}

# The desktop's scale as X11 desktops give it, one X server each: the screen's size, the Xft.dpi
# resource and GDK_SCALE ("-" for none), the window manager (openbox, or "-" for none), and the
# window's factor. The last two screens are too short for 3: one for the window itself, one for it
# with its frame.
SCALES="1280x1200x24 96 - - 1
1280x1200x24 144 - - 1
1280x1200x24 192 - - 2
1280x1200x24 288 - - 3
1280x1200x24 - 2 - 2
1024x768x24 288 - - 2
1024x1080x24 288 - openbox 2"

case_scale() {
  while read -r screen dpi gdk manager k; do
    XVFB_SCREEN=$screen XFT_DPI=$dpi SCALE_GDK=$gdk MANAGER=$manager SCALE=$k "$here/with-xvfb" "$0" \
      round_desktop_scale || fail "on a $screen screen with Xft.dpi $dpi, GDK_SCALE $gdk and manager $manager"
  done <<<"$SCALES"
}

# One row: the desktop's setting, then the game at the factor that it gives.
round_desktop_scale() {
  [ "$XFT_DPI" = - ] || echo "Xft.dpi: $XFT_DPI" | xrdb -merge
  [ "$SCALE_GDK" = - ] || export GDK_SCALE=$SCALE_GDK
  [ "$MANAGER" = - ] || start_openbox
  round_scaled
  [ "$MANAGER" = - ] || kill "$wm"
}

# At the factor SCALE: the window is that many times the picture's size, and on X11 so is the least
# size that it gives a window manager (Wine names none for a sizable window: the Windows game keeps its
# least size itself, which the Windows checks show); every SCALE x SCALE block of it is one colour, and
# it reduced by SCALE is the replay tool's frame; Down drops and locks the piece, and Escape ends the game.
round_scaled() {
  local size=$((192 * SCALE))x$((352 * SCALE))
  start_game 2
  [ "$(window_size)" = "$size" ] || fail "at factor $SCALE the window is $(window_size), not $size"
  hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
  [ -n "${BLOCKWELL_RUN:-}" ] || echo "$hints" | grep -q "program specified minimum size: ${size%x*} by ${size#*x}" ||
    fail "the window's least size is not $size: $hints"
  shot scaled
  if [ "$SCALE" != 1 ]; then
    convert "$work/scaled.png" -sample "$size!" "$work/blocks.png"
    differing=$("$here/differing-pixels" "$work/scaled-full.png" "$work/blocks.png")
    [ "$differing" = 0 ] || fail "$differing pixels differ from their $SCALE x $SCALE block"
  fi
  expect_replay_frame scaled
  press Down 1.2
  shot dropped
  quit_with_escape
  expect_colours dropped "32x32+80+304" "$BLUE"
  echo "factor $SCALE: a $size window of uniform blocks, the replay tool's frame; Down and Escape work"
}

case_drop_locks() {
  start_game 2
  press Down 1.2
  shot dropped
  quit_with_escape
  expect_colours dropped "32x32+80+304" "$BLUE"
  expect_colours dropped "16x352+0+0" "$RED"
}

# Two lying I pieces against the walls and an O between them complete the bottom row, which goes.
# Each piece is hurried part of the way only, so that no key is held when it locks.
case_rows_removed() {
  start_game 3
  press Left 0.5
  press Down 0.2
  wait_until "64x16+16+320" "$BLUE"
  set_clock 2
  press Right 0.5
  press Down 0.2
  wait_until "64x16+112+320" "$BLUE"
  press Down 0.2
  wait_until "64x16+16+320" "$BLACK"
  shot removed
  quit_with_escape
  expect_colours removed "64x16+16+320" "$BLACK"
  expect_colours removed "32x16+80+320" "$BLUE"
  expect_colours removed "64x16+112+320" "$BLACK"
  expect_colours removed "64x16+16+304" "$BLACK"
  expect_colours removed "64x16+112+304" "$BLACK"
}

case_game_over() {
  start_game 2
  xdotool keydown Down
  wait_exit 40
  xdotool keyup Down
  [ "$status" = 0 ] || fail "game over ended with status $status"
  [ ! -s "$work/out" ] || fail "the game printed: $(cat "$work/out")"
}

case_no_display() {
  status=0
  env -u DISPLAY "$BLOCKWELL" >"$work/out" 2>&1 || status=$?
  [ "$status" = 1 ] || fail "without a display the status was $status"
  [ ! -s "$work/out" ] || fail "without a display the game printed: $(cat "$work/out")"
}

# A stop signal at a random moment of play ends the game within a second, silently, by that signal.
# No core is wanted from a quit signal here: its status says the same.
case_stop_signals() {
  case_signals_in_play
  hangup_while_ignored
}

case_signals_in_play() {
  ulimit -c unlimited 2>/dev/null || true
  for sig in TERM INT HUP QUIT; do
    for _ in $(seq "${SIGNAL_ROUNDS:-5}"); do
      stop_during_play "$sig"
    done
  done
}

# Plays a moment, then sends the signal.
stop_during_play() {
  play_a_moment
  kill -s "$1" "$game"
  wait_exit 1
  xdotool keyup "$held"
  expect_signal_end "$1"
  expect_no_core
}

# A stop that was asked for is no crash: no core is kept, even where the limit allows one (the
# system's or QEMU's core file lands in the working folder, when the kernel writes cores to files).
expect_no_core() {
  local core
  core=$(find . -maxdepth 1 -newer "$work/clock" \( -name 'core*' -o -name '*.core' \) | head -1)
  [ -z "$core" ] || { rm -f "$core"; fail "the stopped game left a core, $core"; }
}

# The game ended by SIG$1, with its status, and said nothing.
expect_signal_end() {
  [ "$status" = $((128 + $(kill -l "$1"))) ] || fail "SIG$1 ended the game with status $status"
  # QEMU, when it runs the game, reports a signal whose default action is a core dump; the game
  # itself must say nothing.
  said=$(grep -v '^qemu: uncaught target signal' "$work/out" || true)
  [ -z "$said" ] || fail "SIG$1: the game printed: $said"
}

# A game started with hang-ups ignored, as under nohup, plays on after one.
hangup_while_ignored() {
  trap '' HUP
  start_game 2
  trap - HUP
  kill -s HUP "$game"
  sleep 0.5
  kill -0 "$game" 2>/dev/null || fail "a hang-up ignored at start ended the game"
  quit_with_escape
}

# The window's class matches the launcher's StartupWMClass; its icons are the launcher's own PNGs,
# pixel for pixel; the process and the host are named for a desktop's close prompt.
case_desktop_hints() {
  start_game 0
  xprop -id "$wid" WM_CLASS _NET_WM_PID WM_CLIENT_MACHINE WM_HINTS >"$work/props"
  xprop -id "$wid" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n' >"$work/icon"
  pid=$game
  quit_with_escape
  class=$(sed -n 's/^StartupWMClass=//p' "$here/../../packaging/blockwell.desktop")
  for line in "WM_CLASS(STRING) = \"blockwell\", \"$class\"" "_NET_WM_PID(CARDINAL) = $pid" \
    "WM_CLIENT_MACHINE(STRING) = \"$(uname -n)\"" "		bitmap id # to use for icon: .*"; do
    grep -qx "$line" "$work/props" || fail "the window lacks $line; it has: $(cat "$work/props")"
  done
  "$here/../../packaging/make-icon" "$REPLAY" "$here/../../packaging/icon.replay" "$work/icons" 16 32 48 64
  sizes=$(awk -v dir="$work/icons" '
    !left { w = $0; getline h; left = w * h; printf "%dx%d ", w, h; file = dir "/" w ".argb"; next }
    { print > file; left-- }' "$work/icon")
  [ "$sizes" = "48x48 16x16 32x32 64x64 " ] || fail "_NET_WM_ICON sizes: $sizes"
  for size in 16 32 48 64; do
    convert "$work/icons/${size}x$size/apps/blockwell.png" -alpha on -depth 8 txt:- |
      awk -F'[(),]' 'NR > 1 { printf "%.0f\n", $6 * 16777216 + $3 * 65536 + $4 * 256 + $5 }' >"$work/want"
    cmp -s "$work/want" "$work/icons/$size.argb" || fail "the ${size}px window icon is not the launcher's"
  done
}

# Xlib's one line on a lost connection, or nothing, and never a signal's status.
expect_lost_display_end() {
  [ "$status" = 1 ] || fail "$1: the game ended with status $status: $(cat "$work/out")"
  lines=$(grep -cv '^X connection to :[0-9]* broken (explicit kill or server shutdown)\.$' "$work/out" || true)
  [ "$lines" = 0 ] || fail "$1: the game printed: $(cat "$work/out")"
}

# Runs the round $1, $2 times, each in an X server of its own.
play_rounds() {
  for round in $(seq "$2"); do
    "$here/with-xvfb" "$0" "$1" || fail "round $round: $1"
  done
}

# Kills the X server at a random moment of play, many times.
case_display_killed() {
  play_rounds round_kill_display "${DISPLAY_ROUNDS:-5}"
}

# One round: the X server killed at a random moment of play.
round_kill_display() {
  ulimit -c 0
  play_a_moment
  segments=$(attached_segments)
  kill -s "$(random_of KILL TERM)" "$XVFB_PID"
  wait_exit 1
  expect_lost_display_end "the X server killed"
  expect_segments_gone "the X server killed"
}

# A logout under a window manager: the X server, the window manager and the game each sent SIGTERM,
# back to back, in a random order. The game ends within a second, by the signal or, if the display
# went first, with 1.
case_logout() {
  play_rounds round_logout "${LOGOUT_ROUNDS:-5}"
}

# One round: openbox and the game, then the logout.
round_logout() {
  ulimit -c 0
  start_openbox
  play_a_moment
  # shellcheck disable=SC2046 # the three pids, split
  kill -s TERM $(shuf -e "$XVFB_PID" "$wm" "$game") 2>/dev/null || true
  wait_exit 1
  echo "the logout ended the game with status $status"
  expect_signal_or_lost_display_end TERM "the logout"
}

# The game ended silently by SIG$1, or, where the display went first, with Xlib's one line and 1;
# $2 says what ended it.
expect_signal_or_lost_display_end() {
  [ "$status" = $((128 + $(kill -l "$1"))) ] && [ ! -s "$work/out" ] && return
  expect_lost_display_end "$2"
}

# Openbox's settings, but for its name of a new desktop shown over the screen's middle for a second
# and its drawn minimising, both of which hide the game's window for a moment.
quiet_openbox_config() {
  cat <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><animateIconify>no</animateIconify></theme>
  <desktops><number>2</number><popupTime>0</popupTime></desktops>
</openbox_config>
XML
}

# Starts openbox, its pid in wm, and waits until it handles new windows: it claims the screen a
# moment before, and a window mapped in between is shown only once the game asks again.
start_openbox() {
  quiet_openbox_config >"$work/rc.xml"
  openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
  wm=$!
  timeout 10 sh -c 'until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.05; done' ||
    fail "openbox never took the screen"
  sleep 1
}

# A stop signal at a random moment of start-up, from exec to 300 ms after it, some before the window
# exists and some while it is shown, ends the game within a second, silently, by that signal.
case_startup_signals() {
  ulimit -c 0
  for _ in $(seq "${STARTUP_ROUNDS:-3}"); do
    for sig in TERM INT HUP QUIT; do
      stop_during_startup "$sig"
    done
  done
}

# The same under a window manager, which shows the window later.
case_startup_signals_wm() {
  start_openbox
  case_startup_signals
  kill "$wm"
}

# Starts the game, then sends it SIG$1 a random 0 to 300 ms after its exec.
stop_during_startup() {
  set_clock 0
  launch_game
  wait_exec
  delay=$((RANDOM % 300))
  sleep "$(printf '0.%03d' "$delay")"
  kill -s "$1" "$game"
  wait_exit 1 "SIG$1 sent $delay ms after its exec"
  expect_signal_end "$1"
}

# Waits until the game's process runs the game: before, it is the shell's, which discards the signals
# it ignores for a background command, or the command that gives them their defaults.
wait_exec() {
  name=$(basename "$BLOCKWELL" | cut -c1-15)
  for _ in $(seq 200); do
    [ "$(cat "/proc/$game/comm" 2>/dev/null)" = "$name" ] && return
    sleep 0.01
  done
  fail "the game's process did not run the game within 2 s"
}

# Openbox and the game started in the same instant, many times, each in an X server of its own.
case_wm_race() {
  play_rounds round_wm_race "${WM_RACE_ROUNDS:-3}"
}

# One round: the game's window is shown, or the game ends with 1 and its one line; it never hangs.
round_wm_race() {
  set_clock 0
  openbox >/dev/null 2>&1 &
  wm=$!
  launch_game
  for _ in $(seq 300); do
    kill -0 "$game" 2>/dev/null || break
    xdotool search --onlyvisible --name '^blockwell$' >/dev/null 2>&1 && break
    sleep 0.05
  done
  if kill -0 "$game" 2>/dev/null; then
    xdotool search --onlyvisible --name '^blockwell$' >/dev/null 2>&1 || fail "the window neither shown nor given up within 15 s"
    echo "the window was shown"
    kill -s TERM "$game"
    wait_exit 1
    expect_signal_end TERM
  else
    wait_exit 1
    [ "$status" = 1 ] || fail "the game ended with status $status: $(cat "$work/out")"
    [ "$(cat "$work/out")" = "blockwell: the window was not shown within 10 s" ] ||
      fail "the game ended with 1 and printed: $(cat "$work/out")"
    echo "the game ended with 1"
  fi
  kill "$wm"
}

# The window in the background under a window manager: each way a player sends it there holds the
# game, its picture unchanged and its piece where it was; once back, the piece falls again and the
# keys move it, to the left wall and then to the right one.
case_hold() {
  start_desktop
  start_game 2
  side=Left
  for way in other_window minimised other_desktop; do
    hold_by "$way"
    resume_from "$way"
    expect_play_goes_on "$way"
  done
  quit_with_escape
  kill "$wm"
}

# With no window manager and the pointer elsewhere, a window that never had the focus plays on.
case_unfocused() {
  set_clock 2
  xdotool mousemove 600 450
  launch_game
  wid=$(shown_window blockwell 15)
  [ -n "$wid" ] || fail "no visible game window within 15 s"
  wait_piece 'r[1] >= 4' "fell in a window that never had the focus"
  kill -s TERM "$game"
  wait_exit 1 "SIGTERM"
  expect_signal_end TERM
}

# Twenty quick changes of the focus, then the window in the background holds, and back it plays.
case_hold_flicker() {
  start_desktop
  start_game 2
  for _ in $(seq 10); do
    xdotool windowactivate "$other" windowactivate "$wid"
  done
  side=Left
  hold_by other_window
  resume_from other_window
  expect_play_goes_on "twenty changes of the focus"
  quit_with_escape
  kill "$wm"
}

# Under a window manager that leaves the focus at PointerRoot, so that the keys go to the window under
# the pointer, inside the manager's frame: the focus given to another window holds the game, and the
# focus left to the pointer again, over the game's window, lets it play.
case_hold_pointer_root() {
  start_other_window
  start_twm
  start_game 2
  side=Left
  hold_by focus_elsewhere
  resume_from focus_elsewhere
  expect_play_goes_on "the focus left to the pointer"
  quit_with_escape
  kill "$wm"
}

# Held, the pads rest too: a pad plugged in, in each way the game is sent away, the pad thread comes to
# rest, and once back the pad takes the piece to a wall. A minimised window is told of the pointer's
# focus while another has the keys, which is no return.
case_hold_pads() {
  use_pads
  start_desktop
  start_game 2
  pad plug 0
  pad_to_wall 0 left "$(wall_of left)" "the pad's left before the hold"
  while read -r way side; do
    send_away "$way"
    wait_pads_rest "$way"
    bring_back "$way"
    pad_to_wall 0 "$side" "$(wall_of "$side")" "the pad's $side, back from the hold by $way"
  done <<<"other_window right
minimised left
other_desktop right"
  quit_with_escape
  kill "$wm"
}

# The condition on the piece's columns of the wall on side $1, left or right.
wall_of() {
  case "$1" in
    left) echo 'c[1] == 1' ;;
    right) echo 'c[4] == 10' ;;
  esac
}

# Waits until the pad thread rests: a second in which it woke fewer than 20 times, where in play it
# reads the pads 250 times a second. Its wakes are the kernel's count of its sleeps, read from its
# task's status, the thread found by its name; its processor time is too coarse to tell the two apart.
wait_pads_rest() {
  wait_second_below pad_thread_sleeps 20 "held by $1: the pad thread never rested for a second"
}

# How many times the pad thread has slept of its own accord so far.
pad_thread_sleeps() {
  local task
  for task in /proc/"$game"/task/*; do
    if [ "$(cat "$task/comm" 2>/dev/null)" = pads ]; then
      awk '/^voluntary_ctxt_switches:/ { print $2 }' "$task/status"
      return
    fi
  done
  fail "the game has no thread named pads ($(game_state))"
}

# Windows that go away while the game walks down the window tree to find the one under the pointer,
# as the focus is left to the pointer under twm. The stand-in LOST_WINDOW makes the walk ask of a
# window just destroyed, which the server answers with BadWindow: the walk ends there, and the game
# stays held, silent, without ending; the next return, with no window lost, lets it play. Any other
# error of the walk's is Xlib's to report: asked for an atom that no one made, Xlib says so.
case_hold_lost_window() {
  pad_env=("BLOCKWELL_TEST_LOST_WINDOW=$work/lost") pad_preload=" $LOST_WINDOW"
  start_other_window
  start_twm
  start_game 2
  side=Left
  hold_by focus_elsewhere
  echo window >"$work/lost"
  bring_back focus_elsewhere
  wait_still_picture "a window lost as the focus came back"
  kill -0 "$game" 2>/dev/null || fail "a window lost in the walk ended the game: $(cat "$work/out")"
  [ ! -s "$work/out" ] || fail "a window lost in the walk made the game print: $(cat "$work/out")"
  rm "$work/lost"
  hold_by focus_elsewhere
  resume_from focus_elsewhere
  expect_play_goes_on "a window lost in the walk before"
  hold_by focus_elsewhere
  echo atom >"$work/lost"
  segments=$(attached_segments)
  bring_back focus_elsewhere
  wait_exit 5 "an atom that no one made asked for in the held game's walk"
  expect_x_error_end BadAtom "an atom that no one made asked for in the held game's walk"
  rm "$work/lost"
  start_game 2
  echo atom >"$work/lost"
  segments=$(attached_segments)
  xdotool windowfocus 1
  wait_exit 5 "an atom that no one made asked for in the walk in play"
  expect_x_error_end BadAtom "an atom that no one made asked for in the walk in play"
  kill "$wm"
}

# The game ended by an X error: with 1, having printed Xlib's report of one error, a $1, and nothing
# else, and its shared memory gone; $2 says what the error came of.
expect_x_error_end() {
  [ "$status" = 1 ] || fail "$2: the game ended with status $status: $(cat "$work/out")"
  head -n 1 "$work/out" | grep -q "^X Error of failed request:  $1 " ||
    fail "$2: the game printed: $(cat "$work/out")"
  [ "$(grep -c -v '^  ' "$work/out")" = 1 ] || fail "$2: the game printed more: $(cat "$work/out")"
  expect_segments_gone "$2"
}

# The ids of the shared memory segments that the running game made and has attached.
attached_segments() {
  join <(ipcs -m -p | awk -v pid="$game" '$3 == pid { print $1 }' | sort) \
    <(ipcs -m | awk '$6 ~ /^[1-9]/ { print $2 }' | sort)
}

# Waits up to 5 s for the segments $segments, taken while the game ran, to be gone with its end, as
# the X server lets its own go a moment after; $1 says how the game ended. A server without shared
# memory leaves none to check.
expect_segments_gone() {
  local left
  [ -n "$segments" ] || return 0
  for _ in $(seq 100); do
    left=$(ipcs -m | awk -v ids=" $segments " 'index(ids, " " $2 " ") { printf " %s", $2 }')
    [ -n "$left" ] || return 0
    sleep 0.05
  done
  fail "$1: the game's shared memory,$left, outlived it"
}

# Starts twm, its pid in wm, told to place new windows itself and to leave the focus to the pointer as
# each window is entered; waits until it has framed the other window, as it frames the windows
# already shown once it handles new ones.
start_twm() {
  printf '%s\n' RandomPlacement NoTitleFocus >"$work/twmrc"
  twm -f "$work/twmrc" >/dev/null 2>&1 &
  wm=$!
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  for _ in $(seq 200); do
    [ "$(xwininfo -children -id "$other" | awk '/Parent window id:/ { print $4 }')" != "$root" ] && return
    sleep 0.05
  done
  fail "twm never framed the other window within 10 s"
}

# A stop signal ends a held game as it ends one in play: at once, silently, by that signal.
case_hold_signals() {
  ulimit -c 0
  start_desktop
  for sig in TERM INT HUP QUIT; do
    start_game $((RANDOM % 7))
    send_away other_window
    wait_held other_window
    kill -s "$sig" "$game"
    wait_exit 1 "SIG$sig to the held game"
    expect_signal_end "$sig"
  done
  kill "$wm"
}

# The X server killed, and a logout, while the game is held.
case_hold_display_killed() {
  play_rounds round_held_display_killed "${DISPLAY_ROUNDS:-3}"
}

case_hold_logout() {
  play_rounds round_held_logout "${LOGOUT_ROUNDS:-3}"
}

round_held_display_killed() {
  ulimit -c 0
  start_held_game
  segments=$(attached_segments)
  kill -s "$(random_of KILL TERM)" "$XVFB_PID"
  wait_exit 1 "the X server killed under the held game"
  expect_lost_display_end "the X server killed while the game was held"
  expect_segments_gone "the X server killed while the game was held"
}

round_held_logout() {
  ulimit -c 0
  start_held_game
  # shellcheck disable=SC2046 # the three pids, split
  kill -s TERM $(shuf -e "$XVFB_PID" "$wm" "$game") 2>/dev/null || true
  wait_exit 1 "a logout of the held game"
  echo "the logout ended the held game with status $status"
  expect_signal_or_lost_display_end TERM "the logout while the game was held"
}

# A stop signal that breaks into the held game's sleep just before the X server goes, many times:
# the game ends by the signal or by the lost display, and never takes the signal for the display's
# fault. No window manager, to keep the rounds quick: the focus given to another window holds it.
case_hold_stop_display_lost() {
  play_rounds round_hold_stop_display_lost "${HOLD_STOP_ROUNDS:-10}"
}

round_hold_stop_display_lost() {
  ulimit -c 0
  start_other_window
  start_game $((RANDOM % 7))
  send_away focus_elsewhere
  wait_rest focus_elsewhere
  sig=$(random_of TERM INT HUP QUIT)
  kill -s "$sig" "$game"
  sleep "0.00$((RANDOM % 10))"
  kill -s KILL "$XVFB_PID"
  wait_exit 1 "SIG$sig to the held game, then the X server killed"
  echo "SIG$sig, then the X server killed, ended the held game with status $status"
  expect_signal_or_lost_display_end "$sig" "SIG$sig, then the X server killed, while the game was held"
}

# The desktop and the game, sent to the background at a random moment of play.
start_held_game() {
  start_desktop
  start_game $((RANDOM % 7))
  sleep "0.$((RANDOM % 10))"
  way=$(random_of other_window minimised other_desktop)
  send_away "$way"
  wait_held "$way"
}

# Waits until the game sent away in the way $1 is held: where its window stays in sight, its picture
# stays the same for 1.5 s, three rows of fall; where it goes out of sight, the game rests.
wait_held() {
  case "$1" in
    other_window | focus_elsewhere) wait_still_picture "$1" ;;
    *) wait_rest "$1" ;;
  esac
}

# Waits until the window's picture stays the same for 1.5 s, then keeps it as held.png; $1 names the
# way the game was sent away.
wait_still_picture() {
  pixels still "$wid" 1.5 8 "$work/held.png" || fail "held by $1: the picture never stayed the same for 1.5 s"
}

# Waits until the game rests: a second in which it took under 5% of a core. In play its loop never
# sleeps and takes all the processor that it is given. Read from the native game's process.
wait_rest() {
  wait_second_below processor_ticks $(($(getconf CLK_TCK) / 20)) "held by $1: the game never rested for a second"
}

# Waits up to ten seconds for a second in which the count that the command $1 reads grows by less
# than $2; $3 says what failed.
wait_second_below() {
  local was now
  for _ in $(seq 10); do
    was=$($1)
    sleep 1
    now=$($1)
    [ $((now - was)) -lt "$2" ] && return
  done
  fail "$3 (it grew by $((now - was)) in the last second)"
}

# The game's processor time so far, in clock ticks.
processor_ticks() {
  awk '{ print $14 + $15 }' "/proc/$game/stat" || fail "the game's process is gone ($(game_state))"
}

# Openbox, its pid in wm, and a second window to take the focus from the game's, its id in other.
start_desktop() {
  start_openbox
  start_other_window
}

# A second window, away from the game's, to take the focus; its id in other.
start_other_window() {
  xmessage -geometry +400+300 "another window" >/dev/null 2>&1 &
  other=$(shown_window xmessage 10)
  [ -n "$other" ] || fail "the other window was not shown within 10 s"
}

# Sends the game's window to the background in the way $1.
send_away() {
  case "$1" in
    other_window) timeout 10 xdotool windowactivate --sync "$other" ;;
    focus_elsewhere) timeout 10 xdotool windowfocus --sync "$other" ;;
    minimised) timeout 10 xdotool windowminimize --sync "$wid" ;;
    other_desktop) show_desktop 1 ;;
  esac || fail "the game's window was not sent away ($1) within 10 s"
}

# Shows the virtual desktop $1 and waits until the window manager says it is shown.
show_desktop() {
  xdotool set_desktop "$1"
  for _ in $(seq 200); do
    [ "$(xdotool get_desktop)" = "$1" ] && return
    sleep 0.05
  done
  fail "desktop $1 not shown within 10 s"
}

# The game sent away in the way $1 and held there. Where its window stays in sight, the hold is
# awaited as its picture staying the same for 1.5 s, and the piece's place is taken from the held
# picture. Where the window goes out of sight, only the picture before can be had, and the piece may
# fall a row for every 32 ticks of 14 ms from then until the window goes: as many rows as that time
# allows are let pass, and the hold lasts three rows of fall longer.
hold_by() {
  local sent_at
  sent_at=$(date +%s%N)
  shot before
  before=$(piece_cells before)
  send_away "$1"
  case "$1" in
    other_window | focus_elsewhere)
      wait_still_picture "$1"
      before=$(piece_cells held)
      slack=0
      ;;
    *)
      slack=$(rows_since "$sent_at")
      sleep "$(awk -v rows=$((slack + 3)) 'BEGIN { print rows * 0.448 }')"
      ;;
  esac
}

# Brings the window back from the way $1. Given the focus through the window manager, it comes back
# at once. The focus given elsewhere comes back under twm as the player's pointer over the window
# does once the focus is left to the pointer again, as twm's f.unfocus leaves it: PointerRoot, whose
# id is 1. twm's own key for it is not used, as sid's twm was never handed its key.
bring_back() {
  case "$1" in
    other_desktop) show_desktop 0 ;;
    focus_elsewhere) xdotool mousemove --window "$wid" 96 176 windowfocus 1 ;;
  esac
  [ "$1" = focus_elsewhere ] || timeout 10 xdotool windowactivate --sync "$wid" ||
    fail "the game's window not back within 10 s ($1)"
}

# The rows that the piece may fall, one every 32 ticks of 14 ms, from the time $1 (date's %s%N) on.
rows_since() {
  echo $((($(date +%s%N) - $1 + 447999999) / 448000000))
}

# Brings the window back from the way $1, and finds the piece, once drawn again, where it was before
# or at most $slack rows below, and as many more as the time from the return to its picture allows.
# A piece not seen, before or after, is no match.
resume_from() {
  local back_at
  back_at=$(date +%s%N)
  bring_back "$1"
  wait_piece 'r[1] > 0' "was shown again after $1"
  after=$cells
  expect_fall_within $((slack + $(rows_since "$back_at"))) "held by $1"
}

# The piece seen at $after is the one seen at $before, in the same columns, at most $1 rows lower and
# never higher; $2 says when, for a failure.
expect_fall_within() {
  echo "$before|$after" | awk -F'|' -v slack="$1" '{
    n = split($1, b, /[ ,]/); m = split($2, a, /[ ,]/)
    if (n != 8 || m != 8) exit 1
    for (i = 1; i <= n; i += 2) if (a[i] != b[i] || a[i + 1] - b[i + 1] > slack || a[i + 1] < b[i + 1]) exit 1
  }' || fail "$2, the piece moved from $before to $after"
}

# Play goes on: the held key $side takes the piece to its wall, and the next round uses the other.
expect_play_goes_on() {
  xdotool keydown "$side"
  if [ "$side" = Left ]; then
    wait_piece 'c[1] == 1' "reached the left wall after $1"
    side=Right
  else
    wait_piece 'c[4] == 10' "reached the right wall after $1"
    side=Left
  fi
  xdotool keyup Left keyup Right
}

# One of its arguments, at random.
random_of() {
  shift $((RANDOM % $#))
  echo "$1"
}

# Starts a game with a random clock and plays it for a random moment with one of the arrow keys
# held, named in $held.
play_a_moment() {
  start_game $((RANDOM % 7))
  held=$(random_of Left Right Up Down)
  xdotool keydown "$held"
  sleep "0.$((RANDOM % 10))"
}

# The next game gets stand-in game controllers, driven by the command file that pad writes to.
use_pads() {
  : >"$work/pad"
  pad_env=("BLOCKWELL_TEST_PAD=${PAD_PATH_PREFIX:-}$work/pad")
  pad_preload=${VIRTUAL_PAD:+ $VIRTUAL_PAD}
}

# One command to the stand-in pads: plug P, plug-joystick P, unplug P, press P BUTTON, release P BUTTON,
# stick P X Y, stall, fail-open.
pad() {
  echo "$*" >>"$work/pad"
}

# The piece, seen once, meets the awk condition $1 over its columns c[1..4]; $2 says what is expected.
expect_piece() {
  shot seen
  cells=$(piece_cells seen)
  echo "$cells" | awk -v RS=' ' -F, '{ c[NR] = $1 } END { exit !(NR == 4 && ('"$1"')) }' ||
    fail "the piece, at $cells, $2"
}

# Clock 3 gives lying I pieces. The D-pad: Down drops a piece into the bottom row, Left and Right
# take one to each wall; the stick barely off centre leaves it be, pushed it takes it to a wall; A
# stands it up; Back ends the game with 0.
case_pad_moves() {
  use_pads
  start_game 3
  play_by_pad
}

# The moves above, on a pad plugged in once the game shows its piece.
play_by_pad() {
  pad plug 0
  pad press 0 down
  wait_until "64x16+80+320" "$BLUE"
  pad release 0 down
  pad_to_wall 0 left 'c[1] == 1' "the D-pad's left"
  pad_to_wall 0 right 'c[4] == 10' "the D-pad's right"
  pad stick 0 -6000 0
  sleep 1
  expect_piece 'c[1] > 1' "went to the left wall with the stick barely off centre"
  pad stick 0 -32768 0
  wait_piece 'c[1] == 1' "reached the left wall by the stick"
  pad stick 0 0 0
  pad press 0 a
  wait_piece 'c[1] == c[4] && r[4] == r[1] + 3' "stood up by A"
  pad release 0 a
  pad press 0 back
  wait_exit 5 "Back on the pad"
  [ "$status" = 0 ] || fail "Back ended the game with status $status"
}

# Pad $1's D-pad button $2 held until the piece's cells meet the condition $3; $4 names the way.
pad_to_wall() {
  pad press "$1" "$2"
  wait_piece "$3" "reached the wall by $4"
  pad release "$1" "$2"
}

# Pads plugged in during play work, each of them. A pad pulled out with Left held lets it go: the
# piece, taken to the right wall by the other pad, no longer heads for the left one.
case_pad_plug() {
  use_pads
  start_game 3
  pad plug 0
  pad_to_wall 0 left 'c[1] == 1' "a pad plugged in during play"
  pad plug 1
  pad_to_wall 1 right 'c[4] == 10' "a second pad plugged in"
  pad press 0 left
  wait_piece 'c[1] == 1' "reached the wall by the first pad again"
  pad unplug 0
  pad_to_wall 1 right 'c[4] == 10' "the second pad, once the first with Left held was pulled out"
  sleep 1
  expect_piece 'c[1] > 1' "went back to the left wall: the pad pulled out held Left"
  quit_with_escape
}

# The window that the player sizes, on a full HD screen under openbox. At every size the picture is
# the 1x frame enlarged by the largest whole factor m that fits, centred, on black.
FULL_HD=1920x1080x24

# Runs the round $1 in an X server of its own with a full HD screen.
on_full_hd() {
  XVFB_SCREEN=$FULL_HD "$here/with-xvfb" "$0" "$1" || fail "the round $1 failed"
}

# One look at the window: true when it shows the picture enlarged by the largest whole factor that
# fits it, centred, every m x m block one colour and all else black, unless $2 is "covered": another
# window lies over the black; then $1.png is the picture reduced to 192 x 352 and fitted says how.
# False, with why in misfit, otherwise.
fitted_picture() {
  local w h m left top differing well wall around
  pixels fitted "$wid" "$work/$1.png" ${E2E_KEEP:+"$work/$1-full.png"} >"$work/fitted" ||
    fail "no screenshot of the screen"
  { read -r w h m left top differing && read -r well && read -r wall && read -r around; } <"$work/fitted"
  fitted="a ${w}x$h window at factor $m, the picture at +$left+$top"
  misfit="$fitted: $differing pixels differ from their $m x $m block"
  [ "$well" = "$BLACK" ] || misfit="$fitted: no black well inside"
  [ "$wall" = "$RED" ] || misfit="$fitted: no red wall on top"
  [ "${2:-}" = covered ] || [ "$around" = "$BLACK" ] || misfit="$fitted: not black around the picture"
  [[ "$misfit" == *": 0 pixels differ"* ]]
}

# Screenshot $1, 192 x 352, is the replay tool's frame of the state that it shows: clock 2's O pieces,
# the falling one white at the first white cell, the locked cells blue.
expect_shown_state() {
  local piece
  piece=$(piece_cells "$1")
  piece=${piece%% *}
  { "$PIXELS" cells "$work/$1.png" "$BLUE" | tr ' ' '\n' | awk -F, 'NF { printf "cell %d %d 1\n", $1, $2 }'
    echo "clock 2"
    echo "${piece:+piece ${piece%,*} ${piece#*,} 0 0}"
    echo "frame $work/replay.bmp"; } >"$work/state"
  "$REPLAY" <"$work/state" || fail "$1: the replay tool refused the state shown: $(cat "$work/state")"
  differing=$("$here/differing-pixels" "$work/$1.png" "$work/replay.bmp")
  [ "$differing" = 0 ] || fail "$1: $differing pixels differ from the replay tool's frame of the state shown"
}

# Waits up to 10 s for the window to show its fitted picture as $1.png, with factor $2 if given,
# and then for that picture to be the replay tool's frame of the state that it shows.
expect_fitted() {
  for _ in $(seq 100); do
    kill -0 "$game" 2>/dev/null || fail "the game ended while its picture was awaited: $(cat "$work/out")"
    if fitted_picture "$1" && [[ "$fitted" == *"factor ${2:-}"* ]]; then
      expect_shown_state "$1"
      echo "$fitted"
      return
    fi
    sleep 0.1
  done
  fail "the picture never fitted the window${2:+ at factor $2}: $misfit"
}

# Waits up to 10 s for the window to be WxH ($1).
wait_size() {
  local size
  for _ in $(seq 100); do
    size=$(window_size)
    [ "$size" = "$1" ] && return
    sleep 0.1
  done
  fail "the window is $size, not $1"
}

# Sizes the game's window to WxH ($1) and waits until the X server has made it so.
size_to() {
  timeout 10 xdotool windowsize --sync "$wid" "${1%x*}" "${1#*x}" || fail "no $1 window within 10 s"
}

# The window manager's state $2 (fullscreen, or maximized_vert,maximized_horz) taken on or off ($1).
window_state() {
  timeout 10 wmctrl -i -r "$wid" -b "$1,$2" || fail "wmctrl could not $1 $2"
}

# The game under openbox on a full HD screen, with the O piece of clock 2.
start_sizable() {
  start_openbox
  start_game 2
}

# Back at its start size the window shows the start's picture, the replay tool's frame at 1x.
expect_start_picture() {
  wait_size 192x352
  expect_fitted "$1" 1
  shot "$1-shot"
  expect_shown_state "$1-shot"
}

case_resize_larger() {
  on_full_hd round_resize_larger
}

# Larger sizes, each shown at the factor that fits it, a taller window alone centring the picture
# again; then at factor 3 the keys move the piece.
# size         factor
SIZES="500x800     2
500x900     2
575x1057    2
576x1056    3
1000x400    1"

round_resize_larger() {
  start_sizable
  while read -r size m; do
    size_to "$size"
    expect_fitted larger "$m"
  done <<<"$SIZES"
  size_to 576x1056
  expect_fitted larger 3
  xdotool keydown Left
  for _ in $(seq 100); do
    fitted_picture moved && [ "$(piece_cells moved | cut -d, -f1)" = 1 ] && break
    sleep 0.1
  done
  xdotool keyup Left
  [ "$(piece_cells moved | cut -d, -f1)" = 1 ] || fail "Left did not take the piece to the wall at factor 3"
  quit_with_escape
  kill "$wm"
}

case_resize_maximised() {
  on_full_hd round_resize_maximised
}

# Maximised, the window is as tall as the screen less openbox's title bar: factor 3; then back.
round_resize_maximised() {
  start_sizable
  window_state add maximized_vert,maximized_horz
  expect_fitted maximised 3
  window_state remove maximized_vert,maximized_horz
  expect_start_picture restored
  quit_with_escape
  kill "$wm"
}

case_resize_fullscreen() {
  on_full_hd round_resize_fullscreen
}

# Full screen, the window is the screen, 1920 x 1080, at factor 3; then back, and again.
round_resize_fullscreen() {
  start_sizable
  for round in 1 2; do
    window_state add fullscreen
    wait_size 1920x1080
    expect_fitted "fullscreen$round" 3
    window_state remove fullscreen
    expect_start_picture "windowed$round"
  done
  quit_with_escape
  kill "$wm"
}

case_resize_scaled() {
  on_full_hd round_resize_scaled
}

# On a desktop scaled to 200% the window starts at factor 2; full screen it shows factor 3, each
# game pixel's 2 x 2 block of the screen spread over 3 x 3 pixels of the window; back, factor 2.
round_resize_scaled() {
  echo "Xft.dpi: 192" | xrdb -merge
  start_sizable
  wait_size 384x704
  window_state add fullscreen
  expect_fitted scaled_fullscreen 3
  window_state remove fullscreen
  wait_size 384x704
  expect_fitted scaled_back 2
  quit_with_escape
  kill "$wm"
}

case_resize_least() {
  on_full_hd round_resize_least
}

# The window manager keeps the window at least at its start size, whatever is asked.
round_resize_least() {
  start_sizable
  xprop -id "$wid" WM_NORMAL_HINTS | grep -q "program specified minimum size: 192 by 352" ||
    fail "the window's least size is not its start size: $(xprop -id "$wid" WM_NORMAL_HINTS)"
  xprop -id "$wid" WM_NORMAL_HINTS | grep -q "maximum size" && fail "the window has a largest size"
  for size in 100x100 191x351 192x100 50x352; do
    xdotool windowsize "$wid" "${size%x*}" "${size#*x}"
    sleep 0.3
    [ "$(window_size)" = 192x352 ] || fail "asked for $size, the window became $(window_size)"
  done
  expect_start_picture least
  quit_with_escape
  kill "$wm"
}

case_resize_hold() {
  on_full_hd round_resize_hold
}

# Full screen and sent to the background, the game holds, its picture unchanged; back, it plays on
# at factor 3, its piece falling from where the hold left it, no further than the time back allows.
round_resize_hold() {
  start_desktop
  start_game 2
  window_state add fullscreen
  expect_fitted fullscreen 3
  timeout 10 xdotool windowactivate --sync "$other" || fail "the other window did not take the focus"
  sleep 0.3
  fitted_picture held covered || fail "held: $misfit"
  sleep 1.5
  fitted_picture still covered || fail "held: $misfit"
  differing=$("$here/differing-pixels" "$work/held.png" "$work/still.png")
  [ "$differing" = 0 ] || fail "held full screen: $differing pixels changed in 1.5 s"
  back_at=$(date +%s%N)
  timeout 10 xdotool windowactivate --sync "$wid" || fail "the game's window not back within 10 s"
  for _ in $(seq 50); do
    fitted_picture back && [ "$("$here/differing-pixels" "$work/still.png" "$work/back.png")" != 0 ] && break
    sleep 0.1
  done
  [ "$("$here/differing-pixels" "$work/still.png" "$work/back.png")" != 0 ] ||
    fail "back from the hold, the picture did not change: $misfit"
  expect_fitted back 3
  before=$(piece_cells still) after=$(piece_cells back)
  expect_fall_within "$(rows_since "$back_at")" "back from the hold full screen"
  quit_with_escape
  kill "$wm"
}


case_resize_flurry() {
  on_full_hd round_resize_flurry
}

# A hundred random sizes and changes of full screen, as fast as they come; then the picture fits the
# last size, and Escape ends the game with 0.
round_resize_flurry() {
  start_sizable
  for _ in $(seq 100); do
    if [ $((RANDOM % 5)) = 0 ]; then
      wmctrl -i -r "$wid" -b toggle,fullscreen
    else
      xdotool windowsize "$wid" $((192 + RANDOM % 1800)) $((352 + RANDOM % 800))
    fi
  done
  wmctrl -i -r "$wid" -b remove,fullscreen
  xdotool windowsize "$wid" 800 800
  wait_size 800x800
  expect_fitted flurry 2
  timeout 10 xdotool windowactivate --sync "$wid" || fail "the game's window did not take the focus back"
  quit_with_escape
  kill "$wm"
}

# The picture only moved, at the same factor, is not sent again, as X keeps a window's contents as it
# moves. Held, so that it draws nothing, the game's window grows in steps of 2 pixels, each moving
# the picture by one, sixteen times; all that the game wrote meanwhile is less than one picture.
case_resize_move() {
  on_full_hd round_resize_move
}

round_resize_move() {
  start_other_window
  start_game 2
  size_to 384x704
  expect_fitted moving 2
  send_away focus_elsewhere
  wait_still_picture focus_elsewhere
  written=$(bytes_written)
  for step in $(seq 8); do
    size_to "$((384 + 2 * step))x704"
    wait_picture_at "384x704+$step+0"
  done
  for step in $(seq 8); do
    size_to "400x$((704 + 2 * step))"
    wait_picture_at "384x704+8+$step"
  done
  sent=$(($(bytes_written) - written))
  echo "sixteen moves of the picture wrote $sent bytes"
  [ "$sent" -lt $((384 * 704 * 4)) ] || fail "sixteen moves of the picture wrote $sent bytes, more than one picture"
  expect_fitted moved 2
  timeout 10 xdotool windowfocus --sync "$wid" || fail "the game's window never took the focus back"
  quit_with_escape
}

# Full screen on a 4K screen with no memory for the picture at factor 6: the game's data is held a
# few megabytes above what it uses, below the 9.7 MB that the picture needs. The picture
# stays at the start's factor, centred, and play goes on; given the memory, full screen shows 6.
case_resize_no_memory() {
  XVFB_SCREEN=3840x2160x24 "$here/with-xvfb" "$0" round_resize_no_memory || fail "the round failed"
}

round_resize_no_memory() {
  start_sizable
  used=$(awk '$1 == "VmData:" { print $2 * 1024 }' "/proc/$game/status")
  prlimit --pid "$game" --data=$((used + 4 * 1024 * 1024)): || fail "the game's data could not be limited"
  window_state add fullscreen
  wait_size 3840x2160
  wait_picture_at 192x352+1824+904
  game_window=$wid wid=$(xwininfo -children -id "$wid" | awk '$1 ~ /^0x/ { print $1; exit }')
  shot unenlarged
  expect_shown_state unenlarged
  xdotool keydown Left
  wait_piece 'c[1] == 1' "reached the left wall at the start's factor, full screen"
  xdotool keyup Left
  wid=$game_window
  prlimit --pid "$game" --data=unlimited: || fail "the game's data could not be let go"
  window_state remove fullscreen
  wait_size 192x352
  window_state add fullscreen
  expect_fitted enlarged 6
  quit_with_escape
  kill "$wm"
}

# The bytes that the game has written so far, to the X server and all else.
bytes_written() {
  awk '$1 == "wchar:" { print $2 }' "/proc/$game/io" || fail "the game's process is gone ($(game_state))"
}

# Waits up to 10 s for the game's drawing window to take the place WxH+X+Y ($1) in its window.
wait_picture_at() {
  local place
  for _ in $(seq 100); do
    place=$(xwininfo -children -id "$wid" | awk '$1 ~ /^0x/ { print $(NF - 1); exit }')
    [ "$place" = "$1" ] && return
    sleep 0.1
  done
  fail "the picture is at ${place:-no place}, not $1"
}

# Sizes that no window manager would give, set with none, each read back as the X server gives it:
# the game takes each without an X error; back at its start size it shows the start's picture, and
# plays on: its piece falls, and Left takes it to the wall.
# size          read back      what
BAD_SIZES="1x1           1x1            the least window
1x352         1x352          one pixel wide
192x1         192x1          one pixel high
32767x32767   32767x32767    the largest window
0x100         32767x100      no width, which xdotool keeps as it was"

case_resize_bad_sizes() {
  start_game 2
  while read -r size given what; do
    xdotool windowsize "$wid" "${size%x*}" "${size#*x}" 2>/dev/null || echo "the server refused $size"
    wait_size "$given"
    kill -0 "$game" 2>/dev/null || fail "the game ended at $size, $what: $(cat "$work/out")"
  done <<<"$BAD_SIZES"
  for _ in $(seq 100); do
    xdotool windowsize "$wid" $((1 + RANDOM % 2000)) $((1 + RANDOM % 2000))
    sleep 0.01
  done
  xdotool windowsize "$wid" 192 352
  expect_start_picture back
  row=$(piece_cells back | cut -d' ' -f1 | cut -d, -f2)
  xdotool keydown Left
  wait_piece "c[1] == 1 && r[1] > $row" "fell and reached the left wall after the sizes"
  xdotool keyup Left
  quit_with_escape
}

# A pad whose first open fails, as one may while it wakes up, is tried again and plays.
case_pad_open_fails() {
  use_pads
  start_game 3
  pad fail-open
  pad plug 0
  pad_to_wall 0 left 'c[1] == 1' "a pad whose first open failed"
  quit_with_escape
}

# SDL stalled for seconds, at its start or in a device scan, and the way the game is then ended. The
# start is stalled by a pipe in place of SDL's file of mappings that nothing writes to yet, or under
# Wine by the XInput stand-in's first answer held back; a scan by the stand-in holding SDL's joystick
# lock, or its next answer held back. The stand-ins stall while the file pad.stalled, theirs, is there.
# Escape_stalled is Escape while SDL is still stalled, Escape once the stall has ended.
PAD_STALLS="start Escape
start Escape_stalled
start TERM
start display
scan Escape
scan Escape_stalled
scan INT
scan display"
# SDL stalled, for far longer than a frame: the piece falls and the keys move it meanwhile, and
# Escape, a stop signal or the display's end ends the game as in play, at once; Escape with status 0,
# without the libraries' destructors run under the pad thread left in SDL's start, which the stand-in
# on Linux refuses. After the Escape rounds' stall the pads work. Under Wine, which has no stop signals
# and a display of its own, the Escape rounds alone. Each round in an X server of its own.
case_pad_stall() {
  while read -r stall end; do
    [ -z "${BLOCKWELL_RUN:-}" ] || [ "$end" = Escape ] || continue
    STALL=$stall END=$end "$here/with-xvfb" "$0" round_pad_stall || fail "SDL stalled at its $stall, ended by $end"
  done <<<"$PAD_STALLS"
}

round_pad_stall() {
  ulimit -c 0
  use_pads
  [ "$STALL" = scan ] || stall_start
  start_game 3
  if [ "$STALL" = scan ]; then
    pad plug 0
    pad_to_wall 0 right 'c[4] == 10' "the pad before the stall"
    pad stall
  fi
  wait_stalled
  wait_piece 'r[1] >= 3' "fell while SDL's $STALL was stalled"
  xdotool keydown Left
  wait_piece 'c[1] == 1' "reached the left wall while SDL's $STALL was stalled"
  xdotool keyup Left
  [ -e "$work/pad.stalled" ] || [ -e "$work/pad.starting" ] || fail "the stall ended before the checks"
  end_stalled_game "$END"
}

# SDL's start stalled: under Wine by the stand-in, which takes the commands written before the game
# starts; else by the pipe, which SDL opens to read and which keeps it waiting until it is written.
stall_start() {
  if [ -n "${PAD_PATH_PREFIX:-}" ]; then
    pad stall
  else
    mkfifo "$work/mappings"
    pad_env+=("SDL_GAMECONTROLLERCONFIG_FILE=$work/mappings")
  fi
}

# Waits for the stall to begin: the stand-in's, or SDL's start waiting on the pipe, which the stand-in
# on Linux marks with pad.starting while SDL_Init runs.
wait_stalled() {
  for _ in $(seq 200); do
    if [ -e "$work/pad.stalled" ] || [ -e "$work/pad.starting" ]; then
      return
    fi
    sleep 0.05
  done
  fail "SDL was not stalled within 10 s"
}

# Ends the stalled game by $1: Escape, after which the stall is let end and the pads must work;
# Escape while stalled; a stop signal; or the X server's end.
end_stalled_game() {
  case "$1" in
    Escape_stalled) quit_with_escape ;;
    Escape)
      end_stall
      pad plug 1
      pad_to_wall 1 right 'c[4] == 10' "a pad plugged in once SDL's $STALL was no longer stalled"
      quit_with_escape
      ;;
    display)
      kill -s KILL "$XVFB_PID"
      wait_exit 1 "the X server killed while SDL's $STALL was stalled"
      expect_lost_display_end "the X server killed while SDL's $STALL was stalled"
      ;;
    *)
      kill -s "$1" "$game"
      wait_exit 1 "SIG$1 while SDL's $STALL was stalled"
      expect_signal_end "$1"
      ;;
  esac
}

# Lets the stall end: the pipe written to, or the stand-in's file removed.
end_stall() {
  if [ -p "$work/mappings" ]; then
    # shellcheck disable=SC2016 # the pipe's path is the inner shell's $0
    timeout 10 sh -c ': >"$0"' "$work/mappings" || fail "SDL never read its file of mappings"
  fi
  rm -f "$work/pad.stalled"
}

# A key pressed in the same batch of input as the focus's loss is let go with the others. The game is
# stopped while Left goes down and the focus goes to another window, so that it reads both at once;
# Left is let go over the other window. Back in front, once play goes on, the piece must not head
# for the left wall.
case_focus_batch() {
  start_desktop
  start_game 3
  for _ in 1 2; do
    shot before
    before=$(piece_cells before)
    kill -s STOP "$game"
    xdotool keydown Left
    timeout 10 xdotool windowactivate --sync "$other" || fail "the other window never took the focus"
    kill -s CONT "$game"
    sleep 0.5
    xdotool keyup Left
    timeout 10 xdotool windowactivate --sync "$wid" || fail "the game's window not back within 10 s"
    wait_piece 'r[1] > 0' "was shown again"
    row=${cells#*,} row=${row%% *}
    wait_piece "r[1] != $row" "fell once back in front"
    sleep 1
    expect_piece "c[1] == ${before%%,*}" "was moved by Left, pressed as the focus went and let go elsewhere"
  done
  quit_with_escape
  kill "$wm"
}


# Sourced, as by the Wayland cases, it gives its functions alone.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0
# A case, or one round of a case in an X server of its own.
case "$1" in
  round_*) "$1" ;;
  *) "case_$1" ;;
esac
echo "ok: $1"
