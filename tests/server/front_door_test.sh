#!/usr/bin/env bash
# The whole flow through nginx with the site file the project ships (its ports,
# names and paths substituted), TLS from a test CA made here:
# - the program's own exchange posts over plain HTTP and gets an https short link;
# - the short link, followed over https, ends at the page with both names
#   (curl with the test CA, and headless Chromium);
# - everything else on the HTTP port is sent to https; TLS 1.2 and 1.3 only; HSTS;
# - clients on distinct loopback addresses have their own limits through the
#   proxy, a forged X-Forwarded-For changes nothing, /metrics is refused
#   through the proxy and answered directly;
# - neither access log, nginx's nor the service's, holds a name.
# Usage: front_door_test.sh VELMORA_SERVER SHORTEN_CLIENT NGINX SITE_FILE
set -euo pipefail
server=$1
client=$2
nginx=$3
site=$4
here=$(dirname "$0")
source "$here/chromium_common.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-front-door-XXXXXX")
cleanup() {
  [ -n "${nginx_pid:-}" ] && kill "$nginx_pid" 2>/dev/null
  stop_service
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/free_port.sh"

# A test CA and a certificate for 127.0.0.1 and localhost.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velmora test CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$work/server.key" \
  -out "$work/server.csr" >/dev/null 2>&1
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$work/san.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 2 -extfile "$work/san.ext" -out "$work/server.pem" >/dev/null 2>&1

http_port=$(free_port)
https_port=$(free_port)
while [ "$https_port" = "$http_port" ]; do https_port=$(free_port); done

# The service: its public address is the https side; the long links the
# program makes name the HTTP side's port, which a real deployment does not
# need (there both are love.example).
start_service "$server" "$work" --public-base "https://127.0.0.1:$https_port" \
  --allow "127.0.0.1:$http_port" --trusted-proxy 127.0.0.1/32,::1 --rate-limit 2
velmora_port=$SERVICE_PORT

# The shipped site, with this test's ports, names and paths.
sed -e "s|server 127.0.0.1:8080;|server 127.0.0.1:$velmora_port;|" \
  -e "s|listen 80;|listen 127.0.0.1:$http_port;|" \
  -e "s|listen 443 ssl http2;|listen 127.0.0.1:$https_port ssl http2;|" \
  -e '/listen \[::\]/d' \
  -e 's|server_name love.example;|server_name localhost 127.0.0.1;|' \
  -e "s|return 301 https://\$host\$request_uri;|return 301 https://\$host:$https_port\$request_uri;|" \
  -e "s|/etc/ssl/velmora/fullchain.pem|$work/server.pem|" \
  -e "s|/etc/ssl/velmora/privkey.pem|$work/server.key|" \
  -e "s|/var/log/nginx/velmora-server.access.log|$work/nginx-access.log|" \
  "$site" >"$work/site.conf"
grep -q "127.0.0.1:$https_port ssl" "$work/site.conf" || { echo "FAIL: the site file changed shape"; exit 1; }
mkdir -p "$work/nginx-temp"
{
  [ "$(id -u)" -eq 0 ] && echo "user root;"
  cat <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 256; }
http {
  client_body_temp_path $work/nginx-temp/body;
  proxy_temp_path $work/nginx-temp/proxy;
  fastcgi_temp_path $work/nginx-temp/fastcgi;
  uwsgi_temp_path $work/nginx-temp/uwsgi;
  scgi_temp_path $work/nginx-temp/scgi;
  include $work/site.conf;
}
CONF
} >"$work/nginx.conf"
"$nginx" -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$https_port") 2>/dev/null && break
  sleep 0.05
done
https() { curl -sS --cacert "$work/ca.pem" --max-time 10 "$@"; }

# The program's exchange, over plain HTTP through nginx.
long="http://127.0.0.1:$http_port/qingrenjie/1314.asp?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"
short=$("$client" "$long" "127.0.0.1:$http_port" || true)
echo "short link: $short"
[[ "$short" =~ ^https://127\.0\.0\.1:$https_port/[A-Za-z0-9]{7}$ ]] ||
  { fail "no https short link from the program's exchange"; cat "$work/service.log"; exit 1; }

# Followed over https: 302 to the long link, 301 from http to https, the page.
https -L -o "$work/page.html" -D "$work/headers.txt" -w '%{http_code} %{num_redirects}\n' \
  "$short" >"$work/followed.txt"
read -r final redirects <"$work/followed.txt"
[ "$final" = 200 ] && [ "$redirects" = 2 ] || fail "following the short link: $final after $redirects"
grep -q '<h1>李四</h1>' "$work/page.html" || fail "the page over https does not name 李四"
grep -q '<b>张三</b>' "$work/page.html" || fail "the page over https does not name 张三"
grep -qi '^strict-transport-security: max-age=63072000' "$work/headers.txt" || fail "no HSTS"
grep -qi '^cache-control: private' "$work/headers.txt" || fail "the page may be kept by shared caches"
code=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$http_port/${short##*/}")
[ "$code" = "301 https://127.0.0.1:$https_port/${short##*/}" ] ||
  fail "plain HTTP other than the shortening is not sent to https: $code"
https --tlsv1.2 --tls-max 1.2 -o /dev/null "$short" || fail "TLS 1.2 refused"
https --tlsv1.3 -o /dev/null "$short" || fail "TLS 1.3 refused"
if curl -s --cacert "$work/ca.pem" --tlsv1.1 --tls-max 1.1 --ciphers 'DEFAULT:@SECLEVEL=0' \
  -o /dev/null "$short" 2>/dev/null; then
  fail "TLS 1.1 accepted"
fi

# Limits by the client behind the proxy (--rate-limit 2).
shorten_from() {  # SOURCE_ADDRESS [EXTRA_HEADER]
  curl -s -o /dev/null -w '%{http_code}' --interface "$1" ${2:+-H "$2"} \
    --data-urlencode "url=$long" "http://127.0.0.1:$http_port/index.php/url/shorten"
}
got="$(shorten_from 127.0.0.2) $(shorten_from 127.0.0.2) $(shorten_from 127.0.0.2)"
[ "$got" = "200 200 429" ] || fail "127.0.0.2 through the proxy: $got, not 200 200 429"
got="$(shorten_from 127.0.0.3 'X-Forwarded-For: 203.0.113.5') $(shorten_from 127.0.0.3)"
[ "$got" = "200 200" ] || fail "127.0.0.3 has a bucket of its own: $got"
got=$(shorten_from 127.0.0.3 'X-Forwarded-For: 127.0.0.9')
[ "$got" = 429 ] || fail "a forged X-Forwarded-For gave 127.0.0.3 a new bucket: $got"
# /metrics: not through the proxy, even from its own machine; directly yes.
got=$(https -o /dev/null -w '%{http_code}' "https://127.0.0.1:$https_port/metrics")
[ "$got" = 404 ] || fail "/metrics through the proxy: $got"
got=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$velmora_port/metrics")
[ "$got" = 200 ] || fail "/metrics directly: $got"

# The page over https in a real browser that knows only this certificate.
spki=$(openssl x509 -in "$work/server.pem" -pubkey -noout | openssl pkey -pubin -outform der |
  openssl dgst -sha256 -binary | base64)
browser --ignore-certificate-errors-spki-list="$spki" --dump-dom "$short" >"$work/dom.html" || true
grep -q '<h1>李四</h1>' "$work/dom.html" || fail "Chromium did not reach 李四's page over https"
if [ -n "${SCREENSHOTS:-}" ]; then
  mkdir -p "$SCREENSHOTS"
  browser --ignore-certificate-errors-spki-list="$spki" --window-size=390,844 \
    --screenshot="$SCREENSHOTS/front_door_phone.png" "$short" >/dev/null || true
fi

# Neither log holds a name.
stop_service
kill "$nginx_pid" 2>/dev/null
wait "$nginx_pid" 2>/dev/null || true
nginx_pid=""
grep -q '"GET /qingrenjie/1314.asp?<[0-9]*>" greeting 200' "$work/service.log" ||
  fail "the service did not log the page by its route"
grep -q ' 127.0.0.2 "POST /index.php/url/shorten" shorten 429' "$work/service.log" ||
  fail "the service did not log the client behind the proxy"
for log in "$work/service.log" "$work/nginx-access.log"; do
  for form in '%C0%EE' '%D5%C5' '李四' '张三' 'lx=' 'cl='; do
    grep -qF -- "$form" "$log" && fail "$(basename "$log") holds '$form'"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "--- service log"; tail -n 20 "$work/service.log"
  echo "--- nginx error log"; tail -n 20 "$work/nginx-error.log" 2>/dev/null || true
  echo "$failures failure(s)"
  exit 1
fi
echo "front door: all checks passed"
