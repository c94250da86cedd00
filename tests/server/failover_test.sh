#!/usr/bin/env bash
# A PostgreSQL primary with a synchronous standby, two instances of the service
# on the multi-host address, a bounded load of shortenings and redirects; the
# primary killed with SIGKILL and the standby promoted a second later. Checks:
# only 200, 302 and 503 meanwhile; both instances serve fully again within 10 s
# of the promotion, by themselves; every link answered resolves afterwards on
# both instances and on a fresh one.
# Usage: failover_test.sh VELMORA_SERVER POSTGRES_BIN_DIR
set -euo pipefail
server=$(realpath "$1")
pgbin=$2

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

# The clusters belong to the postgres user, in a private folder it can reach
# wherever this clone lives.
as_postgres=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "FAIL: the user 'postgres' does not exist (install postgresql-15)"
    exit 1
  fi
  as_postgres=(runuser -u postgres --)
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-failover-XXXXXX")
[ ${#as_postgres[@]} -gt 0 ] && chown postgres: "$work"
chmod 0700 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for data in "$work/primary" "$work/standby"; do
    [ -f "$data/postmaster.pid" ] &&
      "${as_postgres[@]}" "$pgbin/pg_ctl" -D "$data" stop -m immediate >/dev/null 2>&1 || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

pg() { "${as_postgres[@]}" "$@"; }
source "$(dirname "$0")/free_port.sh"
p1=$(free_port)
p2=$(free_port)
while [ "$p2" = "$p1" ]; do p2=$(free_port); done

# The primary; once its standby is there, it waits for it before any commit
# is acknowledged.
pg "$pgbin/initdb" -D "$work/primary" -A trust -U postgres -E UTF8 --locale=C --no-sync \
  >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log"; exit 1; }
cat >>"$work/primary/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $p1
unix_socket_directories = '$work'
wal_level = replica
max_wal_senders = 4
synchronous_commit = on
fsync = off
EOF
echo "host replication all 127.0.0.1/32 trust" >>"$work/primary/pg_hba.conf"
pg "$pgbin/pg_ctl" -D "$work/primary" -l "$work/primary.log" -w start >/dev/null
pg "$pgbin/psql" -h 127.0.0.1 -p "$p1" -U postgres -qAt -c "CREATE DATABASE velmora" >/dev/null

# The standby, streaming. Once promoted it has no standby of its own, so it
# must not wait for one (what an operator or an orchestrator sets).
pg "$pgbin/pg_basebackup" -h 127.0.0.1 -p "$p1" -U postgres -D "$work/standby" -R -X stream --checkpoint=fast \
  >/dev/null 2>&1
cat >>"$work/standby/postgresql.conf" <<EOF
port = $p2
synchronous_standby_names = ''
EOF
pg "$pgbin/pg_ctl" -D "$work/standby" -l "$work/standby.log" -w start >/dev/null
pg "$pgbin/psql" -h 127.0.0.1 -p "$p1" -U postgres -qAt \
  -c "ALTER SYSTEM SET synchronous_standby_names = '*'" -c "SELECT pg_reload_conf()" >/dev/null
for _ in $(seq 1 100); do
  state=$(pg "$pgbin/psql" -h 127.0.0.1 -p "$p1" -U postgres -qAt \
    -c "SELECT sync_state FROM pg_stat_replication" 2>/dev/null || true)
  [ "$state" = "sync" ] && break
  sleep 0.1
done
[ "$state" = "sync" ] || { fail "the standby did not become synchronous ($state)"; exit 1; }

store="postgresql://127.0.0.1:$p1,127.0.0.1:$p2/velmora?user=postgres&target_session_attrs=read-write&connect_timeout=2"
start_instance() {  # NAME: starts one instance; its port in $work/NAME.port
  local log="$work/$1.log"
  "$server" --listen 127.0.0.1 --port 0 --threads 1 --store-connections 4 --rate-limit 0 \
    --store "$store" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    grep -q "listening on" "$log" 2>/dev/null && break
    sleep 0.05
  done
  grep -o 'listening on http://127.0.0.1:[0-9]*' "$log" | grep -o '[0-9]*$' >"$work/$1.port" ||
    { cat "$log"; exit 1; }
}
start_instance a
start_instance b
ports=("$(cat "$work/a.port")" "$(cat "$work/b.port")")

# One request: its status to the statuses file; a shortening answered 200 goes
# to the answered file as "CODE LONG_LINK SECONDS" (the time it was answered).
shorten() {  # PORT N
  local long="http://127.0.0.1:$1/qingrenjie/1314.asp?lx=%C0%EE$2&cl=%D5%C5"
  local body status
  body=$(curl -s --max-time 10 -w '\n%{http_code}' --data-urlencode "url=$long" \
    "http://127.0.0.1:$1/index.php/url/shorten" || echo 0)
  status=${body##*$'\n'}
  echo "shorten $status" >>"$work/statuses"
  if [ "$status" = 200 ]; then
    code=$(grep -o "http://127.0.0.1:$1/[A-Za-z0-9]\{7\}" <<<"$body" | head -n 1 | tail -c 8)
    echo "$code $long $(now)" >>"$work/answered"
  fi
}
redirect() {  # PORT CODE
  echo "redirect $(curl -s -o /dev/null --max-time 10 -w '%{http_code}' \
    "http://127.0.0.1:$1/$2" || echo 0)" >>"$work/statuses"
}
: >"$work/statuses"
: >"$work/answered"
load() {  # INSTANCE_INDEX: until the stop file exists, at most 3000 rounds
  local port=${ports[$1]} n=0
  while [ ! -e "$work/stop" ] && [ $n -lt 3000 ]; do
    n=$((n + 1))
    shorten "$port" "$1-$n"
    local known
    known=$(tail -n 1 "$work/answered" | cut -d' ' -f1)
    [ -n "$known" ] && redirect "$port" "$known"
  done
}
load 0 &
loaders=($!)
load 1 &
loaders+=($!)

sleep 2
killed_at=$(now)
kill -9 "$(head -n 1 "$work/primary/postmaster.pid")"
sleep 1
pg "$pgbin/pg_ctl" -D "$work/standby" -w promote >/dev/null
promoted_at=$(now)

# Full service: each instance shortens a new link again.
for i in 0 1; do
  recovered=""
  while [ "$(seconds_since "$promoted_at" | cut -d. -f1)" -lt 15 ]; do
    status=$(curl -s -o /dev/null --max-time 5 -w '%{http_code}' \
      --data-urlencode "url=http://127.0.0.1:${ports[$i]}/qingrenjie/1314.asp?lx=%41&cl=%42$i" \
      "http://127.0.0.1:${ports[$i]}/index.php/url/shorten" || true)
    if [ "$status" = 200 ]; then
      recovered=$(seconds_since "$promoted_at")
      break
    fi
    sleep 0.1
  done
  if [ -z "$recovered" ]; then
    fail "instance $i did not serve shortenings again within 15 s of the promotion"
  else
    echo "instance $i: full service ${recovered} s after the promotion"
    awk -v s="$recovered" 'BEGIN { exit !(s > 10) }' &&
      fail "instance $i took more than 10 s ($recovered s)"
  fi
done
sleep 1
touch "$work/stop"
wait "${loaders[@]}"

# Only 200, 302 and 503 were answered.
others=$(awk '$2 != 200 && $2 != 302 && $2 != 503' "$work/statuses" | sort | uniq -c)
[ -z "$others" ] || fail "answers other than 200, 302 and 503: $others"
echo "answers during the run:"
awk '{ print $1, $2 }' "$work/statuses" | sort | uniq -c | sed 's/^/  /'

# Every answered link resolves, on both instances and on a fresh one.
start_instance c
ports+=("$(cat "$work/c.port")")
before_kill=$(awk -v k="$killed_at" '$3 < k' "$work/answered" | wc -l)
answered=$(wc -l <"$work/answered")
lost=0
cut -d' ' -f2 "$work/answered" >"$work/expected"
for port in "${ports[@]}"; do
  # One client for every link, on one connection.
  urls=()
  while read -r code _; do urls+=(-o /dev/null "http://127.0.0.1:$port/$code"); done <"$work/answered"
  curl -s --max-time 60 -w '%{redirect_url}\n' "${urls[@]}" >"$work/got.$port"
  missing=$(diff "$work/expected" "$work/got.$port" | grep -c '^<' || true)
  [ "$missing" -eq 0 ] || diff "$work/expected" "$work/got.$port" | head -n 5 | sed "s/^/  port $port: /"
  lost=$((lost + missing))
done
echo "links answered: $answered ($before_kill before the kill); not resolving afterwards: $lost"
[ "$before_kill" -gt 0 ] || fail "no link was answered before the kill"
[ "$lost" -eq 0 ] || fail "$lost answers did not resolve after the failover"
grep -h "warning" "$work"/[ab].log | head -n 2 | sed 's/^/  /'

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "failover: all checks passed"
