#!/usr/bin/env bash
# Without any font installed the labels cannot be drawn, but the program still
# starts, makes a link and ends normally.
set -euo pipefail
binary=$1
greeting_host=$2
source "$(dirname "$0")/../smoke/xvfb_common.sh"
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$work/no-fonts</dir><cachedir>$work/cache</cachedir></fontconfig>
CONF
export FONTCONFIG_FILE=$work/fonts.conf
[ -z "$(fc-list 2>/dev/null)" ] || fail "fonts are still found"
start_xvfb

"$binary" &
app_pid=$!
main=$(wait_window "Velmora") || fail "no main window"
generate_link "$main" Tom Amy untick
result=$(wait_window "Velmora  生成结果") || fail "no result window"
click_at "$result" 56 120
box=$(wait_window "信息：") || fail "no message after copying"
[ "$(xclip -o -selection clipboard)" = \
  "http://$greeting_host/qingrenjie/1314.asp?lx=%41%6D%79&cl=%54%6F%6D" ] || fail "clipboard"
xdotool windowfocus --sync "$box" key Return
sleep 0.2
xdotool windowfocus --sync "$result" key Escape
sleep 0.2
xdotool windowfocus --sync "$main" key Escape
expect_clean_exit "$app_pid" || fail "the program did not end cleanly after Esc"
app_pid=""
echo "1 passed, 0 failed"
