#!/usr/bin/env bash
# The QR code on the greeting page, as a desktop shows it (headless chromium at
# 1280x800) and as a phone's camera reads it (zbarimg): it names the page, or
# its short link once the page was shortened, and following it leads to a page
# with both names. At phone size (390x844) the page shows no QR code. With
# SCREENSHOTS=dir, the screenshots are kept there.
set -euo pipefail
server=$1
here=$(dirname "$0")
source "$here/chromium_common.sh"
work=$(mktemp -d)
cleanup() { stop_service; rm -rf "$work"; }
trap cleanup EXIT
start_service "$server" "$work"
service="http://127.0.0.1:$SERVICE_PORT"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
shots=${SCREENSHOTS:-$work}

# The address the QR code on the page shows at this size, or "" when none is
# found on the screenshot.
qr_code_on() {
  local page=$1 size=$2 shot=$3
  browser --window-size="$size" --force-prefers-reduced-motion --screenshot="$shot" "$page" \
    >/dev/null
  [ -s "$shot" ] || { fail "no screenshot of $page at $size"; return 0; }
  zbarimg -q --raw "$shot" 2>/dev/null || true
}

# Follows the address in a browser; fails unless the page it ends at shows
# both names.
leads_to_both_names() {
  local address=$1 loved_one=$2 sender=$3
  browser --dump-dom "$address" >"$work/followed.html"
  grep -q "<h1>$loved_one</h1>" "$work/followed.html" || fail "$address: no $loved_one"
  grep -q "<b>$sender</b>" "$work/followed.html" || fail "$address: no $sender"
}

# 张三 sends to 李四 (GBK, every byte escaped, as the program writes it).
page="$service/qingrenjie/1314.asp?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"
read_back=$(qr_code_on "$page" 1280,800 "$shots/greeting_page_qr_desktop.png")
[ "$read_back" = "$page" ] || fail "the QR code reads '$read_back', not the page's address"
[ -n "$read_back" ] && leads_to_both_names "$read_back" 李四 张三

# Shortened first (by the service's own exchange), the page shows the short link.
page="$service/qingrenjie/1314.asp?lx=%CD%F5%D0%A1%C3%F7&cl=Bob"  # Bob sends to 王小明
short_link=$(curl -s --data-urlencode "url=$page" "$service/index.php/url/shorten" |
  sed -n 's/.*readonly="readonly" value="\([^"]*\)".*/\1/p')
[[ "$short_link" =~ ^$service/[A-Za-z0-9]{7}$ ]] || fail "no short link: '$short_link'"
read_back=$(qr_code_on "$page" 1280,800 "$shots/greeting_page_qr_short.png")
[ "$read_back" = "$short_link" ] || fail "the QR code reads '$read_back', not '$short_link'"
[ -n "$read_back" ] && leads_to_both_names "$read_back" 王小明 Bob

# A phone shows no QR code.
read_back=$(qr_code_on "$page" 390,844 "$shots/greeting_page_qr_phone.png")
[ -z "$read_back" ] || fail "a QR code at phone size: $read_back"

[ "$failures" -eq 0 ] || exit 1
echo "1 passed, 0 failed"
