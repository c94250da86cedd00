# Shared by the service's benchmark scripts: the settings every one takes, a
# check that the tools are there, a scratch folder removed at the end with
# whatever the script started, and a free port on loopback. Sourced, from the
# top of the source tree.
build=${1:-build/release}
DURATION=${DURATION:-4}
RUNS=${RUNS:-3}
CONNECTIONS=${CONNECTIONS:-64}
THREADS=${THREADS:-2}
SERVER_THREADS=${SERVER_THREADS:-2}

require_tools() {  # TOOL...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
      { echo "error: $tool is not installed" >&2; exit 1; }
  done
}

# The scratch folder, readable by nginx's workers; removed at the end, after
# the service and nginx the script started (service_pid, nginx_pid).
work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null
  [ -n "${nginx_pid:-}" ] && kill "$nginx_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  return 1
}
