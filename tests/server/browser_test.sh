#!/usr/bin/env bash
# The greeting page in a real browser (headless chromium): both names show as
# text, hostile names show literally and add no element, the page asks for
# nothing from any other host, and it renders at phone and desktop size. With
# SCREENSHOTS=dir, the screenshots are kept there.
set -euo pipefail
server=$1
here=$(dirname "$0")
source "$here/chromium_common.sh"
work=$(mktemp -d)
cleanup() { stop_service; rm -rf "$work"; }
trap cleanup EXIT
start_service "$server" "$work"
base="http://127.0.0.1:$SERVICE_PORT/qingrenjie/1314.asp"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 张三 sends to 李四 (GBK, every byte escaped, as the program writes it).
page="$base?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"
browser --dump-dom "$page" >"$work/dom.html"
grep -q '<h1>李四</h1>' "$work/dom.html" || fail "the loved one's name is not the heading"
grep -q '<b>张三</b>' "$work/dom.html" || fail "the sender's name is not the signature"
grep -q '<title>张三 送给 李四 的情人节祝福</title>' "$work/dom.html" || fail "title"

# Hostile names: shown literally, no element added.
hostile="$base?lx=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E&cl=%22%3E%3Cscript%3E"
browser --dump-dom --log-net-log="$work/net.json" "$hostile" >"$work/hostile.html"
grep -q '<h1>&lt;img src=x onerror=alert(1)&gt;</h1>' "$work/hostile.html" ||
  fail "the hostile name is not shown as text"
grep -q '<b>"&gt;&lt;script&gt;</b>' "$work/hostile.html" || fail "the quote name is not text"
# One img element: the page's QR code.
[ "$(grep -oi '<img' "$work/hostile.html" | wc -l)" -eq 1 ] &&
  grep -q '<img src="/qr.svg?' "$work/hostile.html" || fail "an img element was added"
grep -qi '<script' "$work/hostile.html" && fail "a script element was added"

# Every request made for the page (its network isolation key is the page's
# site) goes to the service itself; the page's own load must be among them.
page_requests=$(grep '"network_isolation_key":"http://127.0.0.1 http://127.0.0.1"' \
  "$work/net.json" | grep -o '"url":"[^"]*"' | sort -u || true)
echo "$page_requests" | grep -q "\"url\":\"http://127.0.0.1:$SERVICE_PORT/qingrenjie/" ||
  fail "the net log does not show the page's load"
outside=$(echo "$page_requests" | grep -v "\"url\":\"http://127.0.0.1:$SERVICE_PORT/" || true)
[ -z "$outside" ] || fail "the page asked another host: $outside"

# Screenshots at phone and desktop size.
shots=${SCREENSHOTS:-$work}
for size in phone:390,844 desktop:1280,800; do
  name=${size%%:*}
  browser --window-size="${size#*:}" --force-prefers-reduced-motion \
    --screenshot="$shots/greeting_page_$name.png" "$page" >/dev/null
  [ -s "$shots/greeting_page_$name.png" ] || fail "no $name screenshot"
  if command -v identify >/dev/null; then
    got=$(identify -format '%w,%h' "$shots/greeting_page_$name.png")
    [ "$got" = "${size#*:}" ] || fail "$name screenshot is $got"
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "1 passed, 0 failed"
