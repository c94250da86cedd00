# Headless chromium on loopback only: every host name but 127.0.0.1 fails to
# resolve, so neither the page nor the browser reaches any other host. Sourced;
# defines browser (runs chromium with a fresh profile and the given arguments).

browser() {
  local profile
  profile=$(mktemp -d)
  timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --disable-default-apps --disable-extensions --hide-scrollbars \
    --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1" \
    --user-data-dir="$profile" "$@" 2>/dev/null
  local code=$?
  rm -rf "$profile"
  return $code
}

# Starts velmora-server on a free port with a store in $1; sets SERVICE_PID and
# SERVICE_PORT. Further arguments go to the service.
start_service() {
  local server=$1 work=$2
  shift 2
  "$server" --port 0 --store "$work/links.sqlite3" "$@" >"$work/service.log" 2>&1 &
  SERVICE_PID=$!
  SERVICE_PORT=""
  for _ in $(seq 1 200); do
    SERVICE_PORT=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' \
      "$work/service.log" | head -n 1)
    [ -n "$SERVICE_PORT" ] && return 0
    sleep 0.05
  done
  echo "velmora-server did not start:" >&2
  cat "$work/service.log" >&2
  return 1
}

stop_service() {
  [ -n "${SERVICE_PID:-}" ] && kill "$SERVICE_PID" 2>/dev/null
  wait "${SERVICE_PID:-}" 2>/dev/null || true
  SERVICE_PID=""
}
