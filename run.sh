#!/usr/bin/env bash
# The whole flow on one machine: installs what is missing, builds the program
# and velmora-server, starts the service on 127.0.0.1, builds the program with
# both of its hosts pointing at it, starts the program, and stops the service
# when the program ends. Quick when nothing has changed.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh

PORT="${VELMORA_SERVICE_PORT:-13140}"
HOST="127.0.0.1:$PORT"
BUILD=build/run

ensure_packages "${BUILD_PACKAGES[@]}" x11-utils

# The window needs a display that answers; find out before building.
if [ -n "${DISPLAY:-}" ]; then
  if ! timeout 3 xdpyinfo >/dev/null 2>&1; then
    echo "error: the display DISPLAY=$DISPLAY does not answer; start an X server or set DISPLAY to one that runs" >&2
    exit 1
  fi
elif [ -n "${WAYLAND_DISPLAY:-}" ]; then
  socket="$WAYLAND_DISPLAY"
  [[ "$socket" == /* ]] || socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket"
  if [ ! -S "$socket" ]; then
    echo "error: the display WAYLAND_DISPLAY=$WAYLAND_DISPLAY does not answer (no socket at $socket)" >&2
    exit 1
  fi
else
  echo "error: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi

# A build of its own, so that the release build keeps its hosts.
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF \
  -DVELMORA_BUILD_BENCH=OFF -DVELMORA_GREETING_HOST="$HOST" -DVELMORA_SHORTENER_HOST="$HOST" \
  >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target velmora velmora-server

if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
  echo "error: port $PORT on 127.0.0.1 is taken; stop what runs there or choose another with VELMORA_SERVICE_PORT=..." >&2
  exit 1
fi
log="$BUILD/velmora-server.log"
"$BUILD/velmora-server" --listen 127.0.0.1 --port "$PORT" >"$log" 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null; wait "$service" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do grep -q "listening on" "$log" && break; sleep 0.05; done
if ! grep -q "listening on" "$log"; then
  echo "error: velmora-server did not start:" >&2
  cat "$log" >&2
  exit 1
fi
echo "velmora-server: http://$HOST (its log: $log)"
echo "Type two names, press 生成网址 and open the link in a browser on this machine."
code=0
"./$BUILD/velmora" || code=$?
exit "$code"
