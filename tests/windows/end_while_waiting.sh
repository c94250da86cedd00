#!/usr/bin/env bash
# velmora.exe under Wine ends at once, with exit code 0, when its main window is
# closed (Esc) while Generate waits for a shortening service that takes the
# request and never answers: the wait gives up and the transfer is stopped.
#
#   end_while_waiting.sh VELMORA_EXE PORT WORK_DIR [zh|en]
#
# VELMORA_EXE has 127.0.0.1:PORT compiled in as its shortening service.
set -euo pipefail
binary=$(realpath "$1")
port=$2
dir=$(realpath -m "$3")
locale=${4:-zh}
here=$(dirname "$0")
source "$here/../smoke/xvfb_common.sh"
source "$here/wine_common.sh"
begin_test

# A service that takes every connection and the request, and says nothing.
python3 - "$port" >"$work/service.log" 2>&1 <<'PY' &
import socket, sys, time
server = socket.create_server(("127.0.0.1", int(sys.argv[1])))
print("READY", flush=True)
held = []
while True:
    connection, _ = server.accept()
    connection.recv(65536)
    print("REQUEST", flush=True)
    held.append(connection)
PY
service_pid=$!
for _ in $(seq 1 200); do
  grep -q READY "$work/service.log" && break
  sleep 0.05
done
grep -q READY "$work/service.log" || fail "the silent service did not start on 127.0.0.1:$port"

start_program "$binary" "$dir" "$locale"
xdotool windowfocus --sync "$main"
client_click "$main" 150 28 && xdotool type --delay 30 "Tom"
client_click "$main" 150 76 && xdotool type --delay 30 "Amy"
client_click "$main" 180 132
for _ in $(seq 1 200); do
  grep -q REQUEST "$work/service.log" && break
  sleep 0.05
done
grep -q REQUEST "$work/service.log" || fail "no request reached the service"
sleep 0.5
xdotool windowfocus --sync "$main" key Escape
expect_clean_exit "$APP_PID" || fail "the program did not end cleanly while waiting"
APP_PID=""
echo "1 passed, 0 failed"
