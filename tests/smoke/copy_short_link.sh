#!/usr/bin/env bash
# End to end: the real program, built to use a local shortening service, under
# Xvfb. Type two names, press "生成网址", press "复制网址", and find the short
# link on the X clipboard. With SCREENSHOTS=dir, screenshots are kept there.
set -euo pipefail
binary=$1
shortener=$2
port=$3
source "$(dirname "$0")/xvfb_common.sh"
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb

# The program has the service's address, 127.0.0.1:$port, compiled in; the
# service must be listening there before the program starts.
"$shortener" "$port" "http://s.example/e2e" >"$work/service.log" 2>&1 &
service_pid=$!
ready=""
for _ in $(seq 1 200); do
  grep -q "^READY 127.0.0.1:$port\$" "$work/service.log" && { ready=yes; break; }
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "FAIL: the local shortening service did not start on 127.0.0.1:$port"
  cat "$work/service.log"
  exit 1
fi

"$binary" &
app_pid=$!
main=$(wait_window "Velmora")
xdotool windowfocus --sync "$main"
click_at "$main" 150 28 && xdotool type --delay 20 "Tom"
click_at "$main" 150 76 && xdotool type --delay 20 "Amy"
shot main_window
click_at "$main" 180 132

result=$(wait_window "Velmora  生成结果")
sleep 0.3
shot result_window
click_at "$result" 56 120
box=$(wait_window "信息：")
sleep 0.2
copied=$(xclip -o -selection clipboard)
echo "clipboard: $copied"
[ "$copied" = "http://s.example/e2e" ] || { echo "FAIL: clipboard holds '$copied'"; exit 1; }
grep -q "REQUEST POST /index.php/url/shorten HTTP/1.1" "$work/service.log" ||
  { echo "FAIL: no request reached the service"; cat "$work/service.log"; exit 1; }

xdotool windowfocus --sync "$box" key Return
sleep 0.2
xdotool windowfocus --sync "$result" key Escape
sleep 0.2
xdotool windowfocus --sync "$main" key Escape
expect_clean_exit "$app_pid" || { echo "FAIL: the program did not end cleanly after Esc"; exit 1; }
app_pid=""
echo "1 passed, 0 failed"
