#!/usr/bin/env bash
# The preview cards, measured on 127.0.0.1, figures side by side:
#   new card drawn      median and p99 ms of draw_card (velmora_card_bench)
#   cached card served  wrk GET /card.png (drawn once, then from memory)
#                       vs nginx serving the same PNG from a file, same headers
#   pages under drawing wrk's p99 for greeting pages while a second wrk asks
#                       for new cards as fast as they are drawn, vs pages alone
# Each wrk figure is the median of RUNS runs of DURATION seconds, with its range.
# Usage: bench/server/cards_vs_nginx.sh [BUILD_DIR]   (default build/release)
# Environment: DURATION (s, default 4), RUNS (3), CONNECTIONS (64), THREADS
# (wrk threads, 2), SERVER_THREADS (event loops and nginx workers, 2).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/server/common.sh
require_tools wrk nginx
cmake --build "$build" --target velmora-server velmora_card_bench >/dev/null
server="$build/velmora-server"

echo "== drawing new cards"
"$build/bench/server/velmora_card_bench" 300

"$server" --port 0 --rate-limit 0 --threads "$SERVER_THREADS" --store "$work/links.sqlite3" \
  >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 1 100); do grep -q "listening on" "$work/service.log" && break; sleep 0.05; done
port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/service.log")
base="http://127.0.0.1:$port"
query="lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"
curl -s -D "$work/card.headers" -o "$work/card.png" "$base/card.png?$query"
chmod 644 "$work/card.png"
etag=$(sed -n 's/^ETag: \(.*\)\r$/\1/p' "$work/card.headers")
[ -s "$work/card.png" ] && [ -n "$etag" ] || { echo "error: the service gave no card" >&2; exit 1; }

# nginx: the same PNG with the same headers and the same logging.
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
  etag off;
  server {
    listen 127.0.0.1:$nginx_port reuseport;
    root $work;
    location = /card.png {
      default_type image/png;
      add_header Cache-Control "public, max-age=604800";
      add_header X-Content-Type-Options nosniff;
      add_header ETag '$etag';
      try_files /card.png =404;
    }
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" -g 'daemon off;' 2>"$work/nginx-start.log" &
nginx_pid=$!
for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null && break; sleep 0.05; done
size=$(curl -s "http://127.0.0.1:$nginx_port/card.png?$query" | wc -c)
[ "$size" = "$(wc -c <"$work/card.png")" ] ||
  { echo "error: nginx did not serve the card ($size bytes)" >&2; cat "$work"/nginx-*.log >&2; exit 1; }

# wrk: prints "requests_per_second p99_ms".
measure() {
  local out
  out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$@")
  local rps p99
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000}
                          else if (v ~ /ms$/) {sub(/ms$/, "", v)}
                          else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; print v}' <<<"$out")
  echo "$rps $p99"
}

page="$base/qingrenjie/1314.asp?$query"
declare -A results
for run in $(seq 1 "$RUNS"); do
  read -r a b < <(measure "$base/card.png?$query"); results[card_v]+="$a "
  read -r a b < <(measure "http://127.0.0.1:$nginx_port/card.png?$query"); results[card_n]+="$a "
  read -r a b < <(measure "$page"); results[page_alone]+="$b "
  # New cards as fast as the drawing workers draw them, from 8 connections,
  # while the pages are measured as before.
  wrk -t1 -c8 -d"$((DURATION + 2))s" -s bench/server/new_cards.lua "$base" >"$work/drawing-$run.txt" &
  drawing=$!
  sleep 1
  read -r a b < <(measure "$page"); results[page_drawing]+="$b "
  wait "$drawing"
  results[drawn]+="$(awk '/^Requests\/sec:/ {print $2}' "$work/drawing-$run.txt") "
done
drawn_total=$(curl -s "$base/metrics" | sed -n 's/^velmora_cards_drawn_total //p')

ROW_LABEL_WIDTH=26
source bench/server/figures.sh
echo
echo "== serving"
echo "wrk: $THREADS threads, $CONNECTIONS connections, ${DURATION}s x $RUNS runs; $SERVER_THREADS event loops / nginx workers; $(nproc) cores"
echo "card: $(wc -c <"$work/card.png") bytes; median [min-max]"
printf '%-26s %35s %35s %8s %s\n' "" "velmora-server" "nginx / pages alone" "ratio" "goal"
row "cached cards/s" "${results[card_v]}" "${results[card_n]}" 0.8 min
row "page p99 ms, cards drawn" "${results[page_drawing]}" "${results[page_alone]}" 2 max
read -r dm dmin dmax < <(stats "${results[drawn]}")
echo "new cards drawn meanwhile: $dm/s [$dmin-$dmax]; $drawn_total cards drawn in all"
