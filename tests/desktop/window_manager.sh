#!/usr/bin/env bash
# The real program under Xvfb with a real window manager (WM=xfwm4 or openbox):
# both windows have their outer size, frame included, and are centred; a
# second result window is centred again after the first was moved; a
# full-screen or maximise request leaves the fixed windows as they are.
# With SCREENSHOTS=dir, screenshots are kept there.
set -euo pipefail
binary=$1
wm=${WM:-xfwm4}
source "$(dirname "$0")/../smoke/xvfb_common.sh"
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb
fail() { echo "FAIL ($wm): $*"; exit 1; }

export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
case $wm in
  xfwm4) xfwm4 --compositor=off --sm-client-disable >"$work/wm.log" 2>&1 & ;;
  openbox)
    echo '<openbox_config xmlns="http://openbox.org/3.4/rc"/>' >"$work/openbox.xml"
    openbox --config-file "$work/openbox.xml" >"$work/wm.log" 2>&1 &
    ;;
  *) fail "unknown window manager" ;;
esac
wm_pid=$!
# The window manager is up once it names its check window on the root.
for _ in $(seq 1 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "the window manager did not start"

# Prints "x y width height" of a window's frame, from its client area and the
# frame extents the window manager gives it.
outer_geometry() {
  local x y w h l r t b
  read -r x y w h < <(window_geometry "$1")
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b)) "$w" "$h"
}

# A window is centred at its outer size; that size is the designed one, or
# larger where the controls need more room than it leaves (never smaller).
check_window() {
  local what=$1 id=$2 want_w=$3 want_h=$4 min_w=$5 min_h=$6 x y w h cw ch
  read -r x y w h cw ch < <(outer_geometry "$id")
  echo "$what: frame at $x,$y outer ${w}x${h} client ${cw}x${ch}"
  [ "$cw" -ge "$min_w" ] && [ "$ch" -ge "$min_h" ] || fail "$what: client ${cw}x${ch} cuts the controls"
  [ "$w" -eq "$want_w" ] || { [ "$w" -gt "$want_w" ] && [ "$cw" -eq "$min_w" ]; } ||
    fail "$what: outer width $w, want $want_w"
  [ "$h" -eq "$want_h" ] || { [ "$h" -gt "$want_h" ] && [ "$ch" -eq "$min_h" ]; } ||
    fail "$what: outer height $h, want $want_h"
  [ "$x" -eq $(((1024 - w) / 2)) ] && [ "$y" -eq $(((768 - h) / 2)) ] ||
    fail "$what: not centred ($x,$y for ${w}x${h})"
}

"$binary" &
app_pid=$!
main=$(wait_window "Velmora")
sleep 0.3
check_window "main window" "$main" 265 201 240 152
shot main_window

# Full screen and maximised are refused by the fixed window.
wmctrl -i -r "$main" -b add,fullscreen
sleep 0.4
check_window "main window after a full-screen request" "$main" 265 201 240 152
wmctrl -i -r "$main" -b add,maximized_vert,maximized_horz
sleep 0.4
check_window "main window after a maximise request" "$main" 265 201 240 152

# Names typed, the short link cleared: the result window opens.
generate_link "$main" Tom Amy untick
result=$(wait_window "Velmora  生成结果")
sleep 0.3
check_window "result window" "$result" 275 175 264 144
shot result_window

# Moved away, closed, opened again: centred again.
xdotool windowmove --sync "$result" 20 30
sleep 0.2
read -r x y _ < <(outer_geometry "$result")
[ "$x" -lt 100 ] && [ "$y" -lt 100 ] || fail "the result window did not move ($x,$y)"
xdotool windowfocus --sync "$result" key Escape
sleep 0.3
click_at "$main" 180 132
second=$(wait_window "Velmora  生成结果")
sleep 0.3
check_window "second result window" "$second" 275 175 264 144
xdotool windowfocus --sync "$second" key Escape
sleep 0.3

xdotool windowfocus --sync "$main" key Escape
expect_clean_exit "$app_pid" || fail "the program did not end cleanly after Esc"
app_pid=""
echo "1 passed, 0 failed"
