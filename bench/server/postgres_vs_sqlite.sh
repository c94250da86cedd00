#!/usr/bin/env bash
# velmora-server on PostgreSQL against velmora-server on SQLite, measured by wrk
# with the same connections and threads, in one run, side by side:
#   redirects    GET /<code> (behind the in-process cache)  PostgreSQL vs SQLite
#   shortening   POST of new links at CONNECTIONS clients   PostgreSQL vs a bare
#                loop of the same prepared INSERT through libpq (CONNECTIONS
#                connections; also with as many connections as the service's
#                pool has)
#   memory       resident size of the PostgreSQL service with IDLE idle
#                keep-alive connections open
# The database is a throw-away cluster with the server's default durability
# (fsync on, synchronous commit). Each figure is the median of RUNS runs of
# DURATION seconds, with its range.
# Usage: bench/server/postgres_vs_sqlite.sh [BUILD_DIR]   (default build/release)
# Environment: DURATION (s, default 4), RUNS (3), CONNECTIONS (64), THREADS (wrk
# threads, 2), SERVER_THREADS (event loops, 2), POOL (the service's PostgreSQL
# connections, 8 per event loop), IDLE (1000),
# POSTGRES_BIN (/usr/lib/postgresql/15/bin), SHORTEN_CONNECTIONS (the client
# counts shortening is measured at, against the bare loop with as many
# connections: "8 64 256"), SKIP_BUILD (1: use the binaries in BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
DURATION=${DURATION:-4}
RUNS=${RUNS:-3}
CONNECTIONS=${CONNECTIONS:-64}
THREADS=${THREADS:-2}
SERVER_THREADS=${SERVER_THREADS:-2}
POOL=${POOL:-$((SERVER_THREADS * 8))}
IDLE=${IDLE:-1000}
POSTGRES_BIN=${POSTGRES_BIN:-/usr/lib/postgresql/15/bin}
command -v wrk >/dev/null || { echo "error: wrk is not installed" >&2; exit 1; }
[ -x "$POSTGRES_BIN/initdb" ] || { echo "error: no initdb in $POSTGRES_BIN" >&2; exit 1; }
SHORTEN_CONNECTIONS=${SHORTEN_CONNECTIONS:-8 64 256}
[ "${SKIP_BUILD:-0}" = 1 ] || cmake --build "$build" --target velmora-server \
  velmora_postgres_insert_bench velmora_idle_connections_bench >/dev/null
server="$build/velmora-server"
insert_bench="$build/bench/server/velmora_postgres_insert_bench"
idle_bench="$build/bench/server/velmora_idle_connections_bench"
ulimit -n 8192

# The cluster's folder: a private one under $TMPDIR (or /tmp), owned by the
# postgres user when run as root (it may not enter the build tree).
work=$(mktemp -d)
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$work"
  as_owner=(runuser -u postgres --)
  "${as_owner[@]}" test -w "$work" || {
    echo "error: the postgres user cannot reach $work (set TMPDIR to a folder it can enter)" >&2
    rm -rf "$work"
    exit 1
  }
fi
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "${as_owner[@]}" "$POSTGRES_BIN/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"${as_owner[@]}" "$POSTGRES_BIN/initdb" -D "$work/data" -A trust -U postgres -E UTF8 --locale=C \
  >"$work/initdb.log"
cat >>"$work/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$work'
max_connections = 300
CONF
"${as_owner[@]}" "$POSTGRES_BIN/pg_ctl" -D "$work/data" -l "$work/postgres.log" -w start >/dev/null
"${as_owner[@]}" "$POSTGRES_BIN/psql" -q -h "$work" -U postgres -d postgres \
  -c 'CREATE DATABASE service' -c 'CREATE DATABASE bare' >/dev/null
pg_service="postgresql:///service?host=$work&user=postgres"
pg_bare="postgresql:///bare?host=$work&user=postgres"

public=http://short.test
start_service() {  # store log; sets started_port and started_pid
  "$server" --port 0 --rate-limit 0 --guess-limit 0 --max-connections-per-client 100000 --threads "$SERVER_THREADS" --store-connections "$POOL" \
    --public-base "$public" --store "$1" >"$2" 2>&1 &
  started_pid=$!
  pids+=("$started_pid")
  for _ in $(seq 1 100); do grep -q "listening on" "$2" && break; sleep 0.05; done
  started_port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$2")
}
start_service "$work/links.sqlite3" "$work/sqlite.log"
sqlite_port=$started_port sqlite_pid=$started_pid
start_service "$pg_service" "$work/pg.log"
pg_port=$started_port pg_pid=$started_pid

http() {
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf '%b' "$2" >&3
  cat <&3
  exec 3<&-
}
code_on() {  # port
  local link="$public/qingrenjie/1314.asp?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"
  local body="url=$(printf '%s' "$link" | od -An -tx1 -v | tr -d ' \n' | sed 's/../%&/g' | tr a-f A-F)"
  http "$1" "POST /index.php/url/shorten HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ${#body}\r\nConnection: close\r\n\r\n$body" |
    sed -n 's/.*value="http:\/\/short\.test\/\([A-Za-z0-9]\{7\}\)".*/\1/p'
}
sqlite_code=$(code_on "$sqlite_port")
pg_code=$(code_on "$pg_port")
[ -n "$sqlite_code" ] && [ -n "$pg_code" ] || { echo "error: no short link from a service" >&2; exit 1; }

measure() {  # [-c CONNECTIONS] URL...: prints "requests_per_second p99_ms"
  local out connections=$CONNECTIONS
  if [ "$1" = -c ]; then connections=$2; shift 2; fi
  out=$(wrk -t"$THREADS" -c"$connections" -d"${DURATION}s" --latency "$@")
  awk '/^Requests\/sec:/ {rps = $2}
       $1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000}
                    else if (v ~ /ms$/) {sub(/ms$/, "", v)}
                    else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; p99 = v}
       END {print rps, p99}' <<<"$out"
}

declare -A results
for run in $(seq 1 "$RUNS"); do
  read -r a b < <(measure "http://127.0.0.1:$pg_port/$pg_code"); results[redirect_p]+="$a "; results[redirect_pp]+="$b "
  read -r a b < <(measure "http://127.0.0.1:$sqlite_port/$sqlite_code"); results[redirect_s]+="$a "; results[redirect_sp]+="$b "
  for c in $SHORTEN_CONNECTIONS; do
    read -r a b < <(measure -c "$c" -s bench/server/shorten.lua "http://127.0.0.1:$pg_port" -- "$public" "p$run-$c"); results[shorten_p$c]+="$a "; results[shorten_pp$c]+="$b "
    read -r a b < <(measure -c "$c" -s bench/server/shorten.lua "http://127.0.0.1:$sqlite_port" -- "$public" "s$run-$c"); results[shorten_s$c]+="$a "
    results[insert$c]+="$("$insert_bench" "$pg_bare" "$DURATION" "$c") "
  done
  results[insert_pool]+="$("$insert_bench" "$pg_bare" "$DURATION" "$POOL") "
done
read -r rss_before rss_idle < <("$idle_bench" "$pg_port" "$pg_pid" "$IDLE")
read -r sqlite_rss_before sqlite_rss_idle < <("$idle_bench" "$sqlite_port" "$sqlite_pid" "$IDLE")

ROW_DECIMALS=1
ROW_LABEL_WIDTH=34
source bench/server/figures.sh
echo
echo "wrk: $THREADS threads, $CONNECTIONS connections, ${DURATION}s x $RUNS runs; $SERVER_THREADS event loops, $POOL pooled PostgreSQL connections; $(nproc) cores"
echo "median [min-max]"
printf '%-34s %33s %33s %8s %s\n' "" "PostgreSQL service" "reference" "ratio" "goal"
row "redirects/s (vs SQLite service)" "${results[redirect_p]}" "${results[redirect_s]}" 0.8 min
row "redirect p99 ms (vs SQLite)" "${results[redirect_pp]}" "${results[redirect_sp]}" 0 -
for c in $SHORTEN_CONNECTIONS; do
  row "shortenings/s at $c (vs bare x$c)" "${results[shorten_p$c]}" "${results[insert$c]}" 1.0 min
  read -r pm pmin pmax < <(stats "${results[shorten_pp$c]}")
  printf '%-34s %10.1f [%9.1f-%9.1f]\n' "shortening p99 ms at $c" "$pm" "$pmin" "$pmax"
  row "shortenings/s at $c (vs SQLite)" "${results[shorten_p$c]}" "${results[shorten_s$c]}" 0 -
done
row "shortenings/s at $CONNECTIONS (vs bare x$POOL)" "${results[shorten_p$CONNECTIONS]:-0}" "${results[insert_pool]}" 0 -
awk -v b="$rss_before" -v a="$rss_idle" -v n="$IDLE" -v sb="$sqlite_rss_before" -v sa="$sqlite_rss_idle" 'BEGIN {
  printf "resident size, PostgreSQL service: %.1f MiB after the runs with no connection open, %.1f MiB with %d keep-alive connections open (goal <= 64 MiB: %s)\n", b, a, n, (a <= 64) ? "ok" : "MISSED"
  printf "resident size, SQLite service:     %.1f MiB after the runs with no connection open, %.1f MiB with %d keep-alive connections open\n", sb, sa, n
}'
