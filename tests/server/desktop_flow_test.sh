#!/usr/bin/env bash
# End to end: the real program, built with both hosts on 127.0.0.1:PORT, and
# velmora-server on that port, under Xvfb. Chinese names are pasted, the
# short-link box stays ticked, "生成网址", then "复制网址"; the short link is read
# from the X clipboard and opened in headless chromium, which must land on the
# greeting page with both names.
set -euo pipefail
binary=$1
server=$2
port=$3
here=$(dirname "$0")
source "$here/../smoke/xvfb_common.sh"
source "$here/chromium_common.sh"
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  stop_service
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO"; cat "$work/service.log" 2>/dev/null | tail -n 5' ERR

# The program was built for this port; nothing else may answer on it.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "FAIL: port $port is taken; the program under test was built for it" \
    "(configure with -DVELMORA_SERVER_E2E_PORT=another)"
  exit 1
fi
"$server" --port "$port" --store "$work/links.sqlite3" --threads 1 >"$work/service.log" 2>&1 &
SERVICE_PID=$!
for _ in $(seq 1 100); do grep -q "listening on" "$work/service.log" && break; sleep 0.05; done
grep -q "listening on http://127.0.0.1:$port" "$work/service.log" ||
  { echo "FAIL: velmora-server did not start on port $port"; cat "$work/service.log"; exit 1; }

start_xvfb
paste_into() {
  local window=$1 x=$2 y=$3 text=$4
  printf '%s' "$text" | xclip -selection clipboard
  click_at "$window" "$x" "$y"
  xdotool key --clearmodifiers ctrl+v
  sleep 0.2
}

"$binary" &
app_pid=$!
main=$(wait_window "Velmora")
xdotool windowfocus --sync "$main"
paste_into "$main" 150 28 "张三"
paste_into "$main" 150 76 "李四"
click_at "$main" 180 132

result=$(wait_window "Velmora  生成结果")
sleep 0.3
click_at "$result" 56 120
box=$(wait_window "信息：")
sleep 0.2
short_link=$(xclip -o -selection clipboard)
echo "clipboard: $short_link"
[[ "$short_link" =~ ^http://127\.0\.0\.1:$port/[23456789A-HJ-NP-Za-km-np-z]{7}$ ]] ||
  { echo "FAIL: no short link on the clipboard"; cat "$work/service.log"; exit 1; }

browser --dump-dom "$short_link" >"$work/page.html"
grep -q '<h1>李四</h1>' "$work/page.html" ||
  { echo "FAIL: the short link did not lead to 李四's page"; head -c 600 "$work/page.html"; exit 1; }
grep -q '<b>张三</b>' "$work/page.html" || { echo "FAIL: the sender 张三 is missing"; exit 1; }
# The service writes its access log within a moment of each request.
for _ in $(seq 1 40); do grep -q "\"GET /[A-Za-z0-9]\{7\}\" redirect 302" "$work/service.log" && break; sleep 0.05; done
grep -q "\"GET /[A-Za-z0-9]\{7\}\" redirect 302" "$work/service.log" ||
  { echo "FAIL: the browser did not come through the short link"; exit 1; }
# The log names routes, codes and statuses, never the names: neither their
# GBK form as the link carries it, nor as text.
grep -q '"GET /qingrenjie/1314.asp?<[0-9]*>" greeting 200' "$work/service.log" ||
  { echo "FAIL: the greeting page is not logged by its route"; cat "$work/service.log"; exit 1; }
for form in '%C0%EE%CB%C4' '%D5%C5%C8%FD' '李四' '张三' 'lx=' 'cl='; do
  if grep -qF -- "$form" "$work/service.log"; then
    echo "FAIL: the access log holds '$form'"; cat "$work/service.log"; exit 1
  fi
done

xdotool windowfocus --sync "$box" key Return
sleep 0.2
xdotool windowfocus --sync "$result" key Escape
sleep 0.2
xdotool windowfocus --sync "$main" key Escape
expect_clean_exit "$app_pid" || { echo "FAIL: the program did not end cleanly after Esc"; exit 1; }
app_pid=""
echo "1 passed, 0 failed"
