#!/usr/bin/env bash
# Typing Chinese names through a real input method, on a display, session bus
# and home of the test's own: IME=fcitx5 (the default; Fcitx 5 with its Pinyin
# engine) or IME=ibus (IBus with libpinyin). The real program is started with
# that input method selected; names are typed as Pinyin with xdotool and a
# candidate is chosen, by the space bar (the first) or by its number.
#
#   编辑框1: "zhangsan", 张三 chosen        -> cl=%D5%C5%C8%FD
#   编辑框2: "wangwu" + Esc, "lisi", 李四 chosen -> lx=%C0%EE%CB%C4
#            (Esc cancels the composition and leaves the window open)
#   result window's 编辑框1: "zhaoliu" + Esc, "wangwu", 王五 chosen (the
#            first candidate); copied with 复制网址
#   Esc after the compositions closes the result window, then the program.
# Each time, the candidate window must stand by the box's text cursor.
#
# With SCREENSHOTS=dir the compositions are photographed there; with
# IME_WINDOW_MANAGER=xfwm4 (or openbox) the windows are framed by that window
# manager.
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../smoke/xvfb_common.sh"
source "$here/ime_common.sh"

IME=${IME:-fcitx5}
require_programs Xvfb xdotool xwininfo xprop xclip setsid dbus-daemon dbus-send
# Where each engine lists 张三 for "zhangsan" and 李四 for "lisi", as the
# key that chooses it (both list 王五 first for "wangwu"). Whether the
# candidate window is checked to be by the text cursor from the first letter
# on: IBus's panel may keep, until the next key, the place it was given
# before the composition began (seen now and then on a loaded machine).
case $IME in
  fcitx5)
    require_programs fcitx5 fcitx5-remote
    require_qt_plugin fcitx5
    choose_zhangsan=space choose_lisi=2 placed_from_first_letter=yes
    ;;
  ibus)
    require_programs ibus-daemon ibus /usr/libexec/ibus-ui-gtk3 /usr/libexec/ibus-memconf \
      /usr/libexec/ibus-engine-libpinyin
    require_qt_plugin ibus
    choose_zhangsan=2 choose_lisi=5 placed_from_first_letter=no
    ;;
  *) ime_fail "unknown input method '$IME' (fcitx5 or ibus)" ;;
esac

work=$(mktemp -d)
app_pid=""
wm_pid=""
cleanup() {
  local code=$?
  set +e
  if [ "$code" -ne 0 ] && [ "$code" -ne "$IME_SKIP" ]; then
    echo "--- input method log (tail)"
    tail -n 30 "${IM_LOG:-/dev/null}" 2>/dev/null || true
    echo "--- program log"
    cat "$work/app.log" 2>/dev/null || true
  fi
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  stop_input_method
  stop_session_bus
  stop_xvfb
  # An engine may still be writing its user data as it ends.
  rm -rf "$work" 2>/dev/null || { sleep 0.5 && rm -rf "$work"; }
  exit "$code"
}
trap cleanup EXIT

ime_home "$work"
start_xvfb
start_session_bus "$work"
start_input_method "$work"
case ${IME_WINDOW_MANAGER:-} in
  "") ;;
  xfwm4) xfwm4 --compositor=off --sm-client-disable >"$work/wm.log" 2>&1 & wm_pid=$! ;;
  openbox)
    # An empty configuration file would make it show an error window.
    echo '<openbox_config xmlns="http://openbox.org/3.4/rc"/>' >"$work/openbox.xml"
    openbox --config-file "$work/openbox.xml" >"$work/wm.log" 2>&1 &
    wm_pid=$!
    ;;
  *) ime_fail "unknown window manager '$IME_WINDOW_MANAGER'" ;;
esac
# The window manager is up once it names its check window on the root.
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if [ -n "$wm_pid" ]; then
  poll 20 "the window manager" wm_up || ime_fail "$IME_WINDOW_MANAGER did not start: $(cat "$work/wm.log")"
fi

QT_IM_MODULE=$(qt_im_module) "$binary" >"$work/app.log" 2>&1 &
app_pid=$!
main=$(wait_window "Velmora")
wait_placed "$main"
xdotool windowfocus --sync "$main"

# compose WINDOW X Y W H PINYIN: types PINYIN into the edit box at X,Y of
# WINDOW (size W x H); the candidate window shows by the box's text cursor
# (from the first letter on, where the input method allows it).
compose() {
  local window=$1 x=$2 y=$3 w=$4 h=$5 pinyin=$6
  xdotool type "${pinyin:0:1}"
  wait_candidates "${pinyin:0:1}"
  if [ "$placed_from_first_letter" = yes ]; then
    candidates_by_box "$window" "$x" "$y" "$w" "$h"
  fi
  xdotool type --delay 30 "${pinyin:1}"
  shot "${IME}_composing_$pinyin"
  candidates_by_box "$window" "$x" "$y" "$w" "$h"
}

# type_name WINDOW X Y W H PINYIN KEY: composes PINYIN in the edit box at X,Y
# of WINDOW and chooses a candidate with KEY (space: the first).
type_name() {
  local pinyin=$6 key=$7
  compose "$@"
  xdotool key "$key"
  wait_no_candidates "a candidate of '$pinyin' chosen with $key"
  # The chosen characters reach the program over the bus as the candidate
  # window closes; a user's next click comes later than that.
  sleep 0.3
}

# cancel_composition WINDOW X Y W H PINYIN: composes PINYIN, then Esc: the
# composition goes and the window stays.
cancel_composition() {
  local window=$1 pinyin=$6
  compose "$@"
  xdotool key Escape
  wait_no_candidates "Esc while composing '$pinyin'"
  sleep 0.3
  process_alive "$app_pid" "the program" || ime_fail "Esc while composing ended the program"
  [ "$(xdotool search --onlyvisible --name "^$(xdotool getwindowname "$window")\$" 2>/dev/null |
    head -n 1)" = "$window" ] || ime_fail "Esc while composing closed the window"
}

# The main window: 编辑框1 at 80,16 and 编辑框2 at 80,64, both 152 x 24.
click_at "$main" 156 28
use_pinyin
type_name "$main" 80 16 152 24 zhangsan "$choose_zhangsan"
click_at "$main" 156 76
cancel_composition "$main" 80 64 152 24 wangwu
type_name "$main" 80 64 152 24 lisi "$choose_lisi"
shot "${IME}_names_typed"

# The long link: 选择框1 cleared, then 生成网址; 复制网址 copies it.
click_at "$main" 24 132
click_at "$main" 180 132
result=$(wait_window "Velmora  生成结果")
wait_placed "$result"
copy_link() {
  click_at "$result" 56 120
  local box
  box=$(wait_window "信息：") || ime_fail "复制网址 showed no message"
  copied=$(xclip -o -selection clipboard)
  xdotool windowfocus --sync "$box" key Return
  poll 10 "the message box to close" window_gone "信息：" || ime_fail "the message box stayed open"
}
copy_link
echo "link: $copied"
case "$copied" in
  http://*/qingrenjie/1314.asp\?lx=%C0%EE%CB%C4\&cl=%D5%C5%C8%FD) ;;
  *) ime_fail "the link does not hold 李四 and 张三 as typed: '$copied'" ;;
esac

# The result window's 编辑框1 at 56,24, 184 x 24: its text, the link, scrolled
# to its end and selected, then replaced through the input method.
click_at "$result" 148 36
xdotool key ctrl+a
cancel_composition "$result" 56 24 184 24 zhaoliu
type_name "$result" 56 24 184 24 wangwu space
copy_link
echo "result window's box: $copied"
[ "$copied" = "王五" ] || ime_fail "the result window's box holds '$copied', not 王五"

# Esc after the compositions closes the result window, then the main window.
xdotool windowfocus --sync "$result" key Escape
poll 10 "the result window to close" window_gone "Velmora  生成结果" ||
  ime_fail "Esc after the composition left the result window open"
xdotool windowfocus --sync "$main" key Escape
timeout 10 tail --pid="$app_pid" -f /dev/null || ime_fail "the program still runs after Esc"
code=0
wait "$app_pid" || code=$?
app_pid=""
[ "$code" -eq 0 ] || ime_fail "exit code $code"
echo "1 passed, 0 failed"
