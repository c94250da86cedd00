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
xdotool windowfocus --sync "$main"
click_at "$main" 150 28 && xdotool type --delay 10 "Tom"
click_at "$main" 150 76 && xdotool type --delay 10 "Amy"
click_at "$main" 30 132
click_at "$main" 180 132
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
timeout 10 tail --pid="$app_pid" -f /dev/null || fail "still running after Esc"
code=0
wait "$app_pid" || code=$?
app_pid=""
[ "$code" -eq 0 ] || fail "exit code $code"
echo "1 passed, 0 failed"
