#!/usr/bin/env bash
# The copied link stays pasteable after the program has ended, on a desktop
# without a clipboard manager and with one (MANAGER=xfce4-clipman); the program
# ends promptly either way; nothing is left running once another program takes
# the clipboard, or once the X session ends.
set -euo pipefail
binary=$1
selection_owner=$2
greeting_host=$3
manager=${MANAGER:-}
source "$(dirname "$0")/../smoke/xvfb_common.sh"
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${manager_pid:-}" ] && kill -- -"$manager_pid" 2>/dev/null || true
  [ -n "${keeper:-}" ] && pkill -f "^$keeper" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL${manager:+ ($manager)}: $*"; exit 1; }
keeper="$(cd "$(dirname "$binary")" && pwd)/velmora-keep-clipboard"
keepers() { pgrep -f "^$keeper" | wc -l; }

export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
start_xvfb
if [ -n "$manager" ]; then
  # In a session and process group of its own, so that all of it can be ended.
  NO_AT_BRIDGE=1 setsid dbus-run-session -- "$manager" >"$work/manager.log" 2>&1 &
  manager_pid=$!
  # It is up once it owns the CLIPBOARD_MANAGER selection.
  for _ in $(seq 1 400); do
    [ "$("$selection_owner" CLIPBOARD_MANAGER)" != 0 ] && break
    sleep 0.05
  done
  [ "$("$selection_owner" CLIPBOARD_MANAGER)" != 0 ] ||
    { cat "$work/manager.log"; fail "the clipboard manager did not start"; }
fi

# Copies a link with two names and ends the program; sets end_ms to how long the
# end took.
copy_and_quit() {
  local user=$1 loved=$2 main result box start end
  "$binary" &
  app_pid=$!
  main=$(wait_window "Velmora")
  generate_link "$main" "$user" "$loved" untick
  result=$(wait_window "Velmora  生成结果")
  click_at "$result" 56 120
  box=$(wait_window "信息：")
  xdotool windowfocus --sync "$box" key Return
  sleep 0.2
  xdotool windowfocus --sync "$result" key Escape
  sleep 0.2
  xdotool windowfocus --sync "$main"
  start=$(date +%s%N)
  xdotool key Escape
  expect_clean_exit "$app_pid" || fail "the program did not end cleanly after Esc"
  end=$(date +%s%N)
  app_pid=""
  end_ms=$(((end - start) / 1000000))
}

link="http://$greeting_host/qingrenjie/1314.asp?lx=%41%6D%79&cl=%54%6F%6D"
copy_and_quit Tom Amy
echo "the program ended ${end_ms} ms after Esc"
[ "$end_ms" -lt 1500 ] || fail "the program took ${end_ms} ms to end"
pasted=$(timeout 5 xclip -o -selection clipboard) || fail "nothing to paste after the program ended"
[ "$pasted" = "$link" ] || fail "pasted '$pasted'"
echo "pasted after the end: $pasted"

# Another program takes the clipboard: no keeper is left.
echo -n "other text" | xclip -selection clipboard &
other_pid=$!
for _ in $(seq 1 100); do [ "$(keepers)" -eq 0 ] && break; sleep 0.05; done
[ "$(keepers)" -eq 0 ] || fail "a keeper is still running after another program took the clipboard"
[ "$(timeout 5 xclip -o -selection clipboard)" = "other text" ] || fail "the other text is not pasted"
kill "$other_pid" 2>/dev/null || true

# The X session ends: no keeper is left.
copy_and_quit Ann Bob
[ -z "$manager" ] && { [ "$(keepers)" -eq 1 ] || fail "no keeper after the second copy"; }
[ -n "${manager_pid:-}" ] && kill -- -"$manager_pid" 2>/dev/null
manager_pid=""
stop_xvfb
XVFB_PID=""
for _ in $(seq 1 100); do [ "$(keepers)" -eq 0 ] && break; sleep 0.05; done
[ "$(keepers)" -eq 0 ] || fail "a keeper is still running after the X session ended"
echo "1 passed, 0 failed"
