#!/usr/bin/env bash
# velmora-server against Debian's nginx, both on 127.0.0.1, measured by wrk with
# the same connections and threads, in one run, side by side:
#   redirects   GET /<code>           vs nginx "return 302" with the same Location
#   page        GET of the greeting   vs nginx serving the same bytes from a file
#   shortening  POST of new links     vs a bare loop of the same prepared INSERT
# Each figure is the median of RUNS runs of DURATION seconds, with its range.
# Usage: bench/server/wrk_vs_nginx.sh [BUILD_DIR]   (default build/release)
# Environment: DURATION (s, default 4), RUNS (default 3), CONNECTIONS (64),
# THREADS (wrk threads, 2), SERVER_THREADS (event loops and nginx workers, 2),
# SHORTEN_CONNECTIONS (the client counts shortening is measured at, "8 64 256"),
# SKIP_BUILD (1: use the binaries in BUILD_DIR as they are).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/server/common.sh
require_tools wrk nginx
SHORTEN_CONNECTIONS=${SHORTEN_CONNECTIONS:-8 64 256}
[ "${SKIP_BUILD:-0}" = 1 ] || cmake --build "$build" --target velmora-server velmora_store_bench >/dev/null
server="$build/velmora-server"
store_bench="$build/bench/server/velmora_store_bench"

# A request over bash's own socket; prints the raw answer.
http() {
  local port=$1 request=$2
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '%b' "$request" >&3
  cat <&3
  exec 3<&-
}

# The service, with its access log in a file, like nginx's.
"$server" --port 0 --rate-limit 0 --guess-limit 0 --max-connections-per-client 100000 --threads "$SERVER_THREADS" --store "$work/links.sqlite3" \
  >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 1 100); do grep -q "listening on" "$work/service.log" && break; sleep 0.05; done
port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/service.log")
base="http://127.0.0.1:$port"
query="lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"
long_link="$base/qingrenjie/1314.asp?$query"
body="url=$(printf '%s' "$long_link" | od -An -tx1 -v | tr -d ' \n' | sed 's/../%&/g' | tr a-f A-F)"
answer=$(http "$port" "POST /index.php/url/shorten HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ${#body}\r\nConnection: close\r\n\r\n$body")
code=$(printf '%s' "$answer" | sed -n 's/.*value="http:\/\/127\.0\.0\.1:[0-9]*\/\([A-Za-z0-9]\{7\}\)".*/\1/p')
[ -n "$code" ] || { echo "error: the service gave no short link" >&2; exit 1; }
http "$port" "GET /qingrenjie/1314.asp?$query HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" |
  sed '1,/^\r$/d' >"$work/page.html"
chmod 644 "$work/page.html"

# nginx: the same answers, the same headers, the same logging.
nginx_port=$(free_port)
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes $SERVER_THREADS;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log $work/nginx-access.log;
  server {
    listen 127.0.0.1:$nginx_port reuseport;
    root $work;
    location = /$code {
      add_header Cache-Control "private, max-age=3600";
      add_header Referrer-Policy no-referrer;
      return 302 "$long_link";
    }
    location = /qingrenjie/1314.asp {
      default_type "text/html; charset=utf-8";
      add_header Content-Security-Policy "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
      add_header X-Content-Type-Options nosniff;
      add_header Referrer-Policy no-referrer;
      add_header Cache-Control "public, max-age=3600";
      try_files /page.html =404;
    }
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" -g 'daemon off;' 2>"$work/nginx-start.log" &
nginx_pid=$!
for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null && break; sleep 0.05; done
check=$(http "$nginx_port" "GET /$code HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" | head -n 1)
[[ "$check" == *302* ]] || { echo "error: nginx did not answer: $check" >&2; cat "$work/nginx-start.log" "$work/nginx-error.log" >&2; exit 1; }

# wrk: prints "requests_per_second p99_ms".
measure() {
  local out
  local connections=$CONNECTIONS
  if [ "$1" = -c ]; then connections=$2; shift 2; fi
  out=$(wrk -t"$THREADS" -c"$connections" -d"${DURATION}s" --latency "$@")
  local rps p99
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000}
                          else if (v ~ /ms$/) {sub(/ms$/, "", v)}
                          else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; print v}' <<<"$out")
  echo "$rps $p99"
}

declare -A results
for run in $(seq 1 "$RUNS"); do
  # Alternate the sides so that neither always runs first.
  read -r a b < <(measure "$base/$code"); results[redirect_v]+="$a "; results[redirect_vp]+="$b "
  read -r a b < <(measure "http://127.0.0.1:$nginx_port/$code"); results[redirect_n]+="$a "; results[redirect_np]+="$b "
  read -r a b < <(measure "http://127.0.0.1:$nginx_port/qingrenjie/1314.asp?$query"); results[page_n]+="$a "; results[page_np]+="$b "
  read -r a b < <(measure "$base/qingrenjie/1314.asp?$query"); results[page_v]+="$a "; results[page_vp]+="$b "
  for c in $SHORTEN_CONNECTIONS; do
    read -r a b < <(measure -c "$c" -s bench/server/shorten.lua "$base" -- "$base" "$run-$c"); results[shorten_v$c]+="$a "; results[shorten_vp$c]+="$b "
  done
  results[insert]+="$("$store_bench" "$work/bare-$run.sqlite3" "$DURATION") "
  rm -f "$work/bare-$run.sqlite3"*
done

source bench/server/figures.sh
echo
echo "wrk: $THREADS threads, $CONNECTIONS connections, ${DURATION}s x $RUNS runs; $SERVER_THREADS event loops / nginx workers; $(nproc) cores"
echo "page: $(wc -c <"$work/page.html") bytes; median [min-max]"
printf '%-22s %35s %35s %8s %s\n' "" "velmora-server" "nginx / bare INSERT" "ratio" "goal"
row "redirects/s" "${results[redirect_v]}" "${results[redirect_n]}" 1.0 min
row "redirect p99 ms" "${results[redirect_vp]}" "${results[redirect_np]}" 1.0 max
row "greeting pages/s" "${results[page_v]}" "${results[page_n]}" 1.0 min
row "greeting page p99 ms" "${results[page_vp]}" "${results[page_np]}" 2 max
for c in $SHORTEN_CONNECTIONS; do
  row "shortenings/s at $c" "${results[shorten_v$c]}" "${results[insert]}" 1.0 min
  read -r pm pmin pmax < <(stats "${results[shorten_vp$c]}")
  printf '%-22s %10.2f [%9.2f-%9.2f]\n' "shortening p99 ms $c" "$pm" "$pmin" "$pmax"
done
