# shellcheck shell=bash
# The X windows of the end-to-end checks, found and measured; sourced by game_test.sh and
# windows_test.sh.

# The id of a shown window named exactly $1, awaited for $2 s at most (15 unless given); nothing if
# none came.
shown_window() {
  for _ in $(seq $((${2:-15} * 20))); do
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 | grep . && return
    sleep 0.05
  done
}

# The size and place on the screen of window $1's drawing area, as "W H X Y"; "0 0 0 0" if it is gone,
# which is no failure, as a window may go between two looks. The place is xwininfo's: xdotool's is
# off by the frame under a window manager that reparents it.
window_place() {
  { xwininfo -id "$1" 2>/dev/null || true; } | place_in_info 0
}

# The same while window $1 is shown, from the same look; nothing while it is not shown.
shown_place() {
  { xwininfo -id "$1" 2>/dev/null || true; } | place_in_info 1
}

# The place that window_place prints, from xwininfo's lines; with $1 1, only for a window shown.
place_in_info() {
  awk -F: -v shown_only="$1" '{ v[$1] = $2 }
    END { if (!shown_only || v["  Map State"] ~ /IsViewable/)
            print v["  Width"] + 0, v["  Height"] + 0, v["  Absolute upper-left X"] + 0, v["  Absolute upper-left Y"] + 0 }'
}
