#!/usr/bin/env bash
# Faults of the process and of its machine:
# - under `ulimit -n 64`, 120 connections at once: accepting pauses and says so
#   once, the log stays short, and the service answers again once they close;
# - the store's file system full (a small tmpfs in a mount namespace of the
#   service's own): /healthz says 503 and why, and 200 again once there is room.
# Usage: faults_test.sh VELMORA_SERVER [sanitized]
# A sanitizer's runtime needs descriptors of its own to check and report (it
# probes memory through a pipe), so under a sanitizer the descriptor check is
# left out: it would report the sanitizer's failure, not the service's.
set -euo pipefail
server=$1
sanitized=${2:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-faults-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
port_of() {  # LOG: waits for the service's port line
  for _ in $(seq 1 100); do
    sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$1" 2>/dev/null |
      head -n 1 | grep . && return 0
    sleep 0.05
  done
  cat "$1" >&2
  return 1
}

# Too few descriptors.
if [ -n "$sanitized" ]; then
  echo "the descriptor check is left out under a sanitizer"
else
  (ulimit -n 64 && exec "$server" --port 0 --threads 1 --store "$work/links.sqlite3" \
    --max-connections-per-client 1000) >"$work/limited.log" 2>&1 &
  pids+=($!)
  port=$(port_of "$work/limited.log")
  fds=()
  for _ in $(seq 1 120); do
    exec {fd}<>"/dev/tcp/127.0.0.1/$port"
    fds+=("$fd")
  done
  sleep 2
  for fd in "${fds[@]}"; do exec {fd}>&-; done
  status=""
  for _ in $(seq 1 50); do
    status=$(curl -s -o /dev/null --max-time 2 -w '%{http_code}' "http://127.0.0.1:$port/healthz" || true)
    [ "$status" = 200 ] && break
    sleep 0.1
  done
  [ "$status" = 200 ] || fail "the service did not answer again once the connections closed ($status)"
  lines=$(wc -l <"$work/limited.log")
  paused=$(grep -c "accepting paused" "$work/limited.log" || true)
  echo "with 64 descriptors and 120 connections: $lines log lines, $paused pause notice(s)"
  [ "$paused" -ge 1 ] || fail "running out of descriptors was not said"
  [ "$lines" -le 20 ] || fail "the log grew to $lines lines"
  grep -q "accepting again" "$work/limited.log" || fail "accepting again was not said"
fi

# A full store: needs a mount namespace of its own (root).
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v nsenter >/dev/null; then
  echo "the full-store check needs root, unshare and nsenter: left out"
else
  mkdir -p "$work/state"
  unshare --mount --propagation private sh -c \
    "mount -t tmpfs -o size=4m tmpfs '$work/state' && exec '$server' --port 0 --threads 1 \
     --store '$work/state/links.sqlite3'" >"$work/full.log" 2>&1 &
  service=$!
  pids+=("$service")
  port=$(port_of "$work/full.log")
  health() { curl -s --max-time 5 -w ' %{http_code}' "http://127.0.0.1:$port/healthz"; }
  got=$(health)
  [[ "$got" == *" 200" ]] || fail "healthz before: $got"
  nsenter --target "$service" --mount -- \
    dd if=/dev/zero of="$work/state/filler" bs=64k >/dev/null 2>&1 || true
  got=$(health)
  [[ "$got" == *"full"*" 503" ]] || fail "healthz on a full store: $got"
  echo "full store: $got"
  nsenter --target "$service" --mount -- rm -f "$work/state/filler"
  got=$(health)
  [[ "$got" == *" 200" ]] || fail "healthz once there is room again: $got"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "faults: all checks passed"
