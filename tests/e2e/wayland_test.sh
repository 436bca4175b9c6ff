#!/bin/bash
# End-to-end tests of the game as a Wayland client, each round beside a headless compositor of its
# own: sway (with-sway), whose tree tells the game's window, its keys typed with wtype and its picture
# taken with grim in device pixels; weston (with-weston), which offers no decorations; and the game on
# X11 where no compositor is named or none answers.
# Usage: wayland_test.sh CASE, with BLOCKWELL, REPLAY, FAKE_TIME and PIXELS as game_test.sh takes
# them, whose functions these cases share: where a look at the screen is the same, it is theirs. A
# round of a sway case, such as round_start_size, also plays alone under with-sway at any scale.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/game_test.sh
. "$here/game_test.sh"
# The functions below that game_test.sh has too (window_size, start_game, press, quit_with_escape,
# send_away and bring_back) take the place of its X11 ones, in its functions that call them as well.

# Runs the round $1 beside a sway of its own at the scale $2 (1 unless given).
on_sway() {
  "$here/with-sway" "${2:-1}" -- "$0" "$1" || fail "the round $1 under sway at scale ${2:-1} failed"
}

# The same on a full HD output.
on_full_hd_sway() {
  SWAY_MODE=1920x1080 on_sway "$@"
}

# The same on a 1920 x 1200 output, which leaves a floating window with sway's title bar room for
# three times the picture.
on_wuxga_sway() {
  SWAY_MODE=1920x1200 on_sway "$@"
}

# A command to sway, bounded; a refusal fails the case.
sway_msg() {
  timeout 10 swaymsg "$@" >"$work/sway-said" || fail "sway refused or did not answer $*: $(cat "$work/sway-said")"
}

# The game's window in sway's tree, as JSON on one line; nothing while there is none.
game_node() {
  timeout 10 swaymsg -t get_tree | jq -c --argjson pid "${1:-$game}" 'first(.. | objects | select(.pid? == $pid))'
}

# The output's scale.
output_scale() {
  timeout 10 swaymsg -t get_outputs | jq -r '.[0].scale'
}

# The box of the game's window's content on the output that shows it, "OUTPUT WxH+X+Y" in device
# pixels, while it is in sight: its place in sway's tree, in logical pixels from the output's corner,
# times that output's scale in $scales, each edge rounded as sway rounds it. grim's own cut of a region
# at a fractional scale would resample the picture.
# shellcheck disable=SC2016 # jq's variables, not the shell's
DEVICE_BOX='first(.nodes[] | select(.type == "output") as $o | $o | .. | objects |
  select(.pid? == $pid and .visible) |
  [.rect.x - $o.rect.x + .window_rect.x, .rect.y - $o.rect.y + .window_rect.y] as [$x, $y] |
  [$x, $y, $x + .window_rect.width, $y + .window_rect.height] | map(. * $scales[$o.name] | round) |
  "\($o.name) \(.[2] - .[0])x\(.[3] - .[1])+\(.[0])+\(.[1])")'

# Each output's scale, as a JSON object by the outputs' names.
output_scales() {
  timeout 10 swaymsg -t get_outputs | jq -c 'map({(.name): .scale}) | add'
}

# The size of the game's window, WxH in device pixels, as sway shows it.
window_size() {
  timeout 10 swaymsg -t get_tree | jq -r --argjson pid "$game" --argjson scales "$(output_scales)" "$DEVICE_BOX" |
    cut -d' ' -f2 | cut -d+ -f1
}

# Writes the command that prints the game's window's picture as sway shows it, in device pixels, for
# the screen reader: the picture of the output that shows it cut to the window's box at each look. A
# window out of sight, or gone, has none.
write_sway_look() {
  echo "$DEVICE_BOX" >"$work/box.jq"
  cat >"$work/look" <<'EOF'
#!/bin/sh
scales=$(timeout 10 swaymsg -t get_outputs | jq -c 'map({(.name): .scale}) | add')
box=$(timeout 10 swaymsg -t get_tree | jq -r --argjson pid "$1" --argjson scales "$scales" -f "$2")
[ -n "$box" ] || exit 1
timeout 10 grim -o "${box% *}" -t ppm - | convert ppm:- -crop "${box#* }" +repage ppm:-
EOF
  chmod +x "$work/look"
  wid="$work/look $game $work/box.jq"
}

# Starts the game with the clock at $1 seconds, its window floating at the size it asks for, and
# waits until it is in sway's tree and shows the piece.
start_game() {
  sway_msg 'for_window [app_id="blockwell"] floating enable'
  set_clock "$1"
  launch_game
  for _ in $(seq 300); do
    [ -n "$(game_node)" ] && break
    kill -0 "$game" 2>/dev/null || fail "the game ended before its window was shown: $(cat "$work/out")"
    sleep 0.05
  done
  [ -n "$(game_node)" ] || fail "no game window in sway's tree within 15 s"
  write_sway_look
  wait_until 160x320+16+16 "*$WHITE*"
}

# Holds a key for $2 seconds, typed by wtype on a keyboard of its own, whose keymap reaches the game
# a moment before the key, as a client takes in a new keymap before its keys.
press() {
  timeout 20 wtype -s 100 -P "$1" -s "$(awk -v s="$2" 'BEGIN { print int(s * 1000) }')" -p "$1" ||
    fail "wtype could not type $1"
}

# Holds the key $1 for 1.5 s, until the piece meets the condition $2; $3 says what was awaited.
hold_until() {
  press "$1" 1.5 &
  typist=$!
  wait_piece "$2" "$3"
  wait "$typist" || fail "wtype could not hold $1"
}

# Escape ends the game with 0, silently, and its window leaves sway's tree.
quit_with_escape() {
  local pid=$game
  press Escape 0.1
  wait_exit 10 Escape
  [ "$status" = 0 ] || fail "Escape ended the game with status $status: $(cat "$work/out")"
  [ ! -s "$work/out" ] || fail "the game printed: $(cat "$work/out")"
  [ -z "$(game_node "$pid")" ] || fail "the game's window is still in sway's tree after its end"
}

# Sends the game's window away: another workspace shown.
send_away() {
  sway_msg workspace 2
}

# Brings it back: its workspace shown again.
bring_back() {
  sway_msg workspace 1
}

case_window() {
  on_sway round_window
}

# The window is an xdg_shell one, not Xwayland's, named for the game and of its process. Closing it,
# as sway's kill asks, does nothing, as its close button does nothing on X11.
round_window() {
  start_game 0
  got=$(game_node | jq -c '[.shell, .app_id, .name, .pid]')
  [ "$got" = "[\"xdg_shell\",\"blockwell\",\"blockwell\",$game]" ] ||
    fail "the game's window is $got, not [shell, app_id, title, pid] [\"xdg_shell\",\"blockwell\",\"blockwell\",$game]"
  sway_msg "[pid=$game] kill"
  sleep 0.5
  kill -0 "$game" 2>/dev/null || fail "closing the window ended the game: $(cat "$work/out")"
  [ -n "$(game_node)" ] || fail "closing the window took it away"
  quit_with_escape
}

case_scale1() {
  on_sway round_start_size 1
}

case_scale2() {
  on_sway round_start_size 2
}

# At the output's whole scale k the window starts at k times the picture in device pixels, each
# picture's pixel a k x k square of one colour, the picture the replay tool's frame of the state shown.
# At a fractional scale the whole factor below it is the picture's, in a window a little larger.
round_start_size() {
  start_game 2
  wait_start_size
  place_whole
  expect_fitted start "$(output_scale | cut -d. -f1)"
  quit_with_escape
}

# Places the floating window's content at logical 104, 28, whole device pixels at the scales tested:
# sway centres a floating window at a fractional logical place, and so draws any window there between
# device pixels, blending them, whatever its size. The title bar and borders are sway's to add.
place_whole() {
  local at
  at=$(game_node | jq -r '"\(104 - .window_rect.x) \(28 - .deco_rect.height - .window_rect.y)"')
  sway_msg "[pid=$game] move position $at"
}

# The window's start size in device pixels, WxH: the picture's at the output's whole scale.
start_size() {
  local k
  k=$(output_scale | cut -d. -f1)
  echo "$((192 * k))x$((352 * k))"
}

# Waits up to 10 s for the window to take its start size: the picture's at a whole scale; at a
# fractional one, a size of whole device pixels that holds it with at most 8 logical pixels to spare
# each way, as a window's logical size whose device one is whole may be that much larger.
wait_start_size() {
  local want size
  want=$(start_size)
  if [ "$(output_scale)" = "$(output_scale | cut -d. -f1)" ] || [[ "$(output_scale)" == *.0 ]]; then
    wait_size "$want"
    return
  fi
  for _ in $(seq 100); do
    size=$(window_size)
    awk -v s="$size" -v w="$want" -v k="$(output_scale)" 'BEGIN {
      split(s, a, "x"); split(w, b, "x")
      exit !(a[1] >= b[1] && a[2] >= b[2] && a[1] <= b[1] + 8 * k && a[2] <= b[2] + 8 * k) }' && return
    sleep 0.1
  done
  fail "the window is $size, not one that holds $want with at most 8 logical pixels to spare"
}

case_keys() {
  on_sway round_keys
}

# Clock 3 gives lying I pieces: Down drops the first into the bottom row, Left and Right take the
# next to each wall, Up pressed briefly stands it up: held, it would turn on and on, and a large
# output's screenshots, each as long as a few turns, may see it lying in every one.
round_keys() {
  start_game 3
  press Down 1.2
  shot dropped
  expect_colours dropped "64x16+80+320" "$BLUE"
  hold_until Left 'c[1] == 1 && c[4] == 4 && r[1] == r[4]' "lay against the left wall"
  hold_until Right 'c[1] == 7 && c[4] == 10 && r[1] == r[4]' "lay against the right wall"
  turn_until 'c[1] == c[4] && r[4] == r[1] + 3' "stood up"
  quit_with_escape
}

# Presses Up for less than the 4 ticks between turns, each press turning the piece once or not at
# all, until it meets the condition $1, 10 presses at most; $2 says what was awaited.
turn_until() {
  for _ in $(seq 10); do
    press Up 0.04
    pixels piece "$wid" "$1" 1 "$work/piece.png" >"$work/cells" && return
  done
  fail "the piece never $2 (last seen at $(cat "$work/cells"))"
}

case_pads() {
  on_sway round_pads
}

# The pads play as on X11, the same SDL pad thread without X: the X11 case's moves; and in another
# game the hold sends them to the background with the window, and brings them back.
round_pads() {
  use_pads
  start_game 3
  play_by_pad
  use_pads
  start_game 2
  pad plug 0
  pad_to_wall 0 left "$(wall_of left)" "the pad's left before the hold"
  send_away
  wait_pads_rest "another workspace"
  bring_back
  pad_to_wall 0 right "$(wall_of right)" "the pad's right, back from the hold"
  quit_with_escape
}

case_hold() {
  on_sway round_hold
}

# Another workspace shown holds the game: it rests, under 1% of a core over 2 s, and back on its
# workspace the piece is where it was, as far as the time around the hold allows; then Left plays.
round_hold() {
  start_game 2
  hold_by other_workspace
  wait_rest other_workspace
  expect_rest_for 2 "held on another workspace"
  resume_from other_workspace
  hold_until Left 'c[1] == 1' "reached the left wall back from the other workspace"
  quit_with_escape
}

# The game takes at most 1% of a core over $1 seconds; $2 says when.
expect_rest_for() {
  local was used
  was=$(processor_ticks)
  sleep "$1"
  used=$(($(processor_ticks) - was))
  echo "$2, the game took $used of $(($1 * $(getconf CLK_TCK))) clock ticks in $1 s"
  [ $((used * 100)) -le $(($1 * $(getconf CLK_TCK))) ] || fail "$2, the game took over 1% of a core"
}

case_resized() {
  on_wuxga_sway round_resized
}

# Floating windows sized by sway, each shown at the largest whole factor that fits, centred. The size
# asked for is in logical pixels, the window's with sway's title bar and borders, if the game asked
# for them; at the scale 1 the factor is the table's either way.
# size        factor
RESIZES="500x800    2
1000x400   1
700x1150   3
1900x1000  2"

round_resized() {
  local m
  start_game 2
  while read -r size want; do
    sway_msg "[pid=$game] resize set ${size%x*} ${size#*x}"
    m=$(largest_factor)
    [ "$(output_scale)" != 1 ] || [ "$m" = "$want" ] || fail "asked for $size, the window is $(window_size), not one for $want"
    expect_fitted "resized-$size" "$m"
  done <<<"$RESIZES"
  quit_with_escape
}

case_maximised() {
  on_full_hd_sway round_maximised
}

# Tiled, the window takes the workspace: the picture at the largest whole factor that fits it; back
# floating, the start's picture.
round_maximised() {
  start_game 2
  sway_msg "[pid=$game] floating disable"
  wait_larger
  expect_fitted tiled "$(largest_factor)"
  sway_msg "[pid=$game] floating enable"
  expect_start_picture floating
  quit_with_escape
}

# Waits up to 10 s for the window to be larger than its start at the factor 1.
wait_larger() {
  for _ in $(seq 100); do
    [ "$(largest_factor)" -ge 2 ] && return
    sleep 0.1
  done
  fail "the window never grew past its start size: it is $(window_size)"
}

# The largest whole factor of the picture that fits the window.
largest_factor() {
  window_size | awk -Fx '{ m = int($1 / 192); if (int($2 / 352) < m) m = int($2 / 352); print m }'
}

case_fullscreen() {
  on_full_hd_sway round_fullscreen 1
  on_full_hd_sway round_fullscreen 2
}

# Full screen, the window is the output, 1920 x 1080 device pixels at either scale, at factor 3; then
# back at its start, and again.
round_fullscreen() {
  start_game 2
  for round in 1 2; do
    sway_msg "[pid=$game] fullscreen enable"
    wait_size 1920x1080
    expect_fitted "fullscreen$round" 3
    sway_msg "[pid=$game] fullscreen disable"
    wait_start_size
    expect_fitted "windowed$round"
  done
  quit_with_escape
}

case_other_scale() {
  on_sway round_other_scale
}

# The window moved to an output of scale 2 follows it: the picture twice enlarged in device pixels
# there, each of its pixels a 2 x 2 square; and back on the first output, once again.
round_other_scale() {
  start_game 2
  sway_msg create_output
  sway_msg output HEADLESS-2 mode 1280x800 scale 2 pos 1280 0
  sway_msg "[pid=$game] move to output HEADLESS-2"
  wait_size 384x704
  expect_fitted moved 2
  # Scales that no screen has, sway's least and far past the largest, are survived, and the scale 2
  # is then followed as before.
  for absurd in 0.01 1000; do
    sway_msg output HEADLESS-2 scale "$absurd"
    sleep 0.5
    kill -0 "$game" 2>/dev/null || fail "the game ended at the output's scale $absurd: $(cat "$work/out")"
  done
  sway_msg output HEADLESS-2 scale 2
  wait_size 384x704
  expect_fitted "after the absurd scales" 2
  sway_msg "[pid=$game] move to output HEADLESS-1"
  wait_size 192x352
  expect_fitted back 1
  sway_msg "[pid=$game] focus"
  quit_with_escape
}

case_escape() {
  on_sway round_escape
  on_sway round_game_over
}

round_escape() {
  start_game 0
  quit_with_escape
}

# Down held until no new piece has room: the game ends with 0, silently.
round_game_over() {
  start_game 2
  timeout 30 wtype -s 100 -P Down -s 25000 -p Down &
  typist=$!
  wait_exit 25 "Down held to the game's end"
  kill "$typist"
  [ "$status" = 0 ] || fail "game over ended the game with status $status: $(cat "$work/out")"
  [ ! -s "$work/out" ] || fail "the game printed: $(cat "$work/out")"
}

case_stop_signal() {
  on_sway round_stop_signal
}

# A stop signal at a random moment of play ends the game within a second, silently, by that signal.
round_stop_signal() {
  ulimit -c 0
  for sig in TERM INT HUP QUIT; do
    start_game $((RANDOM % 7))
    sleep "0.$((RANDOM % 10))"
    kill -s "$sig" "$game"
    wait_exit 1 "SIG$sig"
    expect_signal_end "$sig"
  done
}

case_compositor_killed() {
  on_sway round_compositor_killed
  on_sway round_held_compositor_gone
}

# sway killed in play: the game ends within 5 s with 1 and one line.
round_compositor_killed() {
  start_game 2
  sleep "0.$((RANDOM % 10))"
  kill -s KILL "$SWAY_PID"
  expect_compositor_end "sway killed in play"
}

# sway ended while the game is held on another workspace: the same.
round_held_compositor_gone() {
  start_game 2
  send_away
  wait_rest other_workspace
  kill -s TERM "$SWAY_PID"
  expect_compositor_end "sway ended while the game was held"
}

# The game ends within 5 s with status 1, having said one line; $1 says what ended the compositor.
expect_compositor_end() {
  wait_exit 5 "$1"
  [ "$status" = 1 ] || fail "$1: the game ended with status $status: $(cat "$work/out")"
  [ "$(wc -l <"$work/out")" = 1 ] || fail "$1: the game printed, not one line: $(cat "$work/out")"
  echo "$1: $(cat "$work/out")"
}

case_bad_sizes() {
  on_sway round_bad_sizes
}

# Sizes that no player would ask for; sway keeps them within the output but not within the window's
# least size, so the game keeps its own window, by the geometry that it sets, at least at its start
# size; then a flurry of sizes and full screens as fast as they come. The game survives them all,
# shows the start's picture back at its start size, and plays on.
BAD_SIZES="1 1
1 352
192 1
0 0
100000 100000
1 100000"

round_bad_sizes() {
  start_game 2
  while read -r w h; do
    timeout 10 swaymsg "[pid=$game] resize set $w $h" >/dev/null || echo "sway refused the size $w x $h"
    sleep 0.2
    kill -0 "$game" 2>/dev/null || fail "the game ended at $w x $h: $(cat "$work/out")"
    size=$(game_node | jq -r '"\(.geometry.width)x\(.geometry.height)"')
    if [ "${size%x*}" -lt 192 ] || [ "${size#*x}" -lt 352 ]; then
      fail "asked for $w x $h, the game's window took $size, smaller than its start"
    fi
  done <<<"$BAD_SIZES"
  for _ in $(seq 50); do
    if [ $((RANDOM % 5)) = 0 ]; then
      timeout 10 swaymsg "[pid=$game] fullscreen toggle" >/dev/null
    else
      timeout 10 swaymsg "[pid=$game] resize set $((RANDOM % 2000)) $((RANDOM % 2000))" >/dev/null || true
    fi
  done
  sway_msg "[pid=$game] fullscreen disable"
  resize_content 192 352
  expect_start_picture back
  row=$(piece_cells back | cut -d' ' -f1 | cut -d, -f2)
  hold_until Left "c[1] == 1 && r[1] > $row" "fell and reached the left wall after the sizes"
  quit_with_escape
}

# Sizes the floating window's content to $1 x $2 logical pixels, and centres it on the output, where
# grim can take it whole: sway's resize set takes the size with its title bar and borders, which are
# added.
resize_content() {
  local extra
  extra=$(game_node | jq -r '"\(.rect.width - .window_rect.width) \(.rect.height + .deco_rect.height - .window_rect.height)"')
  sway_msg "[pid=$game] resize set $(($1 + ${extra% *})) $(($2 + ${extra#* }))"
  sway_msg "[pid=$game] move position center"
}

case_x11_when_unset() {
  on_sway round_x11_beside_sway
}

# The game beside sway and an X server: with WAYLAND_DISPLAY unset, or naming a socket where no
# compositor answers, its window is an X11 one on the X server, and none is in sway's tree.
round_x11_beside_sway() {
  "$here/with-xvfb" "$0" round_x11 || fail "the game beside sway and Xvfb"
}

round_x11() {
  [ -z "${WAYLAND_DISPLAY+set}" ] || fail "with-xvfb left WAYLAND_DISPLAY set"
  expect_x11_game "WAYLAND_DISPLAY unset"
  WAYLAND_DISPLAY=$work/no-compositor expect_x11_game "WAYLAND_DISPLAY naming no compositor"
}

# The game shows an X11 window, and none in sway's tree; SIGTERM ends it. $1 says how it was started.
expect_x11_game() {
  set_clock 0
  launch_game
  [ -n "$(shown_window blockwell 15)" ] || fail "$1: no X11 window within 15 s ($(game_state): $(cat "$work/out"))"
  [ -z "$(game_node)" ] || fail "$1: the game has a window in sway's tree"
  kill -s TERM "$game"
  wait_exit 1 SIGTERM
  expect_signal_end TERM
}

# Under weston twice: undecorated, libdecor given no plugin to draw with, and where the system has a
# plugin, in libdecor's frame.
case_weston() {
  mkdir "$work/no-plugins"
  LIBDECOR_PLUGIN_DIR=$work/no-plugins "$here/with-weston" -- "$0" round_weston ||
    fail "the round under weston, undecorated, failed"
  if ls /usr/lib/*/libdecor/plugins-1/*.so >/dev/null 2>&1; then
    FRAMED=1 "$here/with-weston" -- "$0" round_weston || fail "the round under weston, in libdecor's frame, failed"
  fi
}

# Writes the command that prints the game's picture as weston shows it, found in weston's screenshot
# as the box of its red walls, the only pure red there; a screenshot without them is printed whole.
# The screenshot's transparency is left out: a window's pixels are their colours alone.
write_weston_look() {
  cat >"$work/look" <<'EOF'
#!/bin/sh
set -e
cd "$1"
rm -f wayland-screenshot-*.png
timeout 10 weston-screenshooter >/dev/null
box=$(convert wayland-screenshot-*.png -alpha off -fill black +opaque '#FF0000' -format '%@' info: 2>/dev/null)
case "$box" in
  0x0*) exec convert wayland-screenshot-*.png -alpha off ppm:- ;;
esac
exec convert wayland-screenshot-*.png -alpha off -crop "$box" +repage ppm:-
EOF
  chmod +x "$work/look"
  mkdir "$work/shots"
  wid="$work/look $work/shots"
}

# Under weston, which offers no decorations, the game's window shows the first frame, the replay
# tool's picture of the state shown: weston 10 offers no shell but xdg_shell, so a window shown is an
# xdg_shell one. With FRAMED set, libdecor's title bar is above it, dark where weston's background is
# not. Nothing types keys into weston, so SIGTERM ends the game, by that signal, silently.
round_weston() {
  write_weston_look
  set_clock 2
  launch_game
  wait_until 160x320+16+16 "*$WHITE*"
  shot first
  expect_replay_frame first
  [ -z "${FRAMED:-}" ] || expect_title_bar
  kill -s TERM "$game"
  wait_exit 1 SIGTERM
  expect_signal_end TERM
  [ ! -s "$work/out" ] || fail "the game printed: $(cat "$work/out")"
}

# The 10 rows above the picture in weston's last screenshot are a title bar's: darker than weston's
# background, whose mean is about half.
expect_title_bar() {
  local shot box mean
  shot=$(echo "$work"/shots/wayland-screenshot-*.png)
  box=$(convert "$shot" -alpha off -fill black +opaque '#FF0000' -format '%@' info:)
  read -r w x y <<<"$(echo "$box" | tr 'x+' '  ' | awk '{ print $1, $3, $4 }')"
  mean=$(convert "$shot" -alpha off -crop "${w}x10+$x+$((y - 10))" -format '%[fx:mean]' info:)
  awk -v m="$mean" 'BEGIN { exit !(m < 0.3) }' || fail "no title bar above the picture (mean $mean, at $box)"
}

case "$1" in
  round_*) "$1" ;;
  *) "case_$1" ;;
esac
echo "ok: $1"
