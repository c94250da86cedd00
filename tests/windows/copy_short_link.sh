#!/usr/bin/env bash
# End to end under Wine: velmora.exe, built to use a shortening service on
# 127.0.0.1:PORT, with the short-link box ticked as it starts. Type two names,
# press "生成网址", then "复制网址", and find the short link on the X clipboard;
# Esc twice ends the program with exit code 0.
#
#   copy_short_link.sh VELMORA_EXE SERVICE PORT WORK_DIR [zh|en] [GREETING_HOST]
#
# Tab moves from the first name box to the second.
#
# SERVICE is the test's stand-in (fake_shortener: every answer carries
# http://s.example/e2e) or the real service (velmora-server: its short link
# must lead back to the greeting-page link). WORK_DIR keeps the Wine prefix
# between runs. With SCREENSHOTS=dir, screenshots are kept there; with
# VELMORA_DISPLAY=:N, Xvfb runs on that display.
set -euo pipefail
binary=$(realpath "$1")
service=$2
port=$3
dir=$(realpath -m "$4")
locale=${5:-zh}
greeting_host=${6:-greeting.example}
here=$(dirname "$0")
source "$here/../smoke/xvfb_common.sh"
source "$here/wine_common.sh"
begin_test

long_link="http://$greeting_host/qingrenjie/1314.asp?lx=%41%6D%79&cl=%54%6F%6D"
# The program has the service's address compiled in; it must be listening
# there before the program starts.
case $(basename "$service") in
  velmora-server*)
    "$service" --port "$port" --store "$work/links.sqlite3" --allow "$greeting_host" \
      >"$work/service.log" 2>&1 &
    service_pid=$!
    for _ in $(seq 1 200); do
      curl -s -o /dev/null "http://127.0.0.1:$port/" && break
      kill -0 "$service_pid" 2>/dev/null || break
      sleep 0.05
    done
    ;;
  *)
    "$service" "$port" "http://s.example/e2e" >"$work/service.log" 2>&1 &
    service_pid=$!
    for _ in $(seq 1 200); do
      grep -q "^READY 127.0.0.1:$port\$" "$work/service.log" && break
      kill -0 "$service_pid" 2>/dev/null || break
      sleep 0.05
    done
    ;;
esac
kill -0 "$service_pid" 2>/dev/null || fail "the shortening service did not start on 127.0.0.1:$port"

start_program "$binary" "$dir" "$locale"
xdotool windowfocus --sync "$main"
# Tab leads from the user's name to the loved one's.
client_click "$main" 150 28 && xdotool type --delay 30 "Tom"
xdotool key Tab && xdotool type --delay 30 "Amy"
sleep 0.3
shot main_window
client_click "$main" 180 132

result=$(wait_window "Velmora  生成结果") || fail "the result window did not appear"
sleep 0.5
shot result_window
client_click "$result" 56 120
box=$(wait_window "信息：") || fail "no message after the copy"
sleep 0.3
copied=$(xclip -o -selection clipboard)
echo "clipboard: $copied"
case $(basename "$service") in
  velmora-server*)
    [[ "$copied" == "http://127.0.0.1:$port/"* ]] && [ "${#copied}" -lt "${#long_link}" ] ||
      fail "clipboard holds '$copied', not a short link of the service"
    target=$(curl -s -o /dev/null -w '%{redirect_url}' "$copied")
    [ "$target" = "$long_link" ] || fail "the short link leads to '$target', want '$long_link'"
    ;;
  *)
    [ "$copied" = "http://s.example/e2e" ] || fail "clipboard holds '$copied'"
    grep -q "REQUEST POST /index.php/url/shorten HTTP/1.1" "$work/service.log" ||
      fail "no request reached the service"
    ;;
esac

xdotool windowfocus --sync "$box" key Return
sleep 0.3
xdotool windowfocus --sync "$result" key Escape
sleep 0.5
xdotool windowfocus --sync "$main" key Escape
expect_clean_exit "$APP_PID" || fail "the program did not end cleanly after Esc"
APP_PID=""
echo "1 passed, 0 failed"
