# A port on 127.0.0.1 that nothing listens on now. Sourced by the scripts that
# start servers of their own beside the service.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}
