# Shared by the tests that run the real program under Xvfb, on a display of
# their own. Sourced; defines start_xvfb (which returns once the display
# answers), stop_xvfb, wait_window, window_geometry, click_at and shot.

start_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -noreset: the server would otherwise reset when its last client leaves (the
  # check below), refusing connections for a moment.
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local display
  read -r -t 20 display <"$fifo" || { echo "Xvfb did not start" >&2; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$display"
  wait_display
}

# Waits until the display answers a client (at most 20 s); fails otherwise.
wait_display() {
  for _ in $(seq 1 200); do
    xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$XVFB_PID" 2>/dev/null || { echo "Xvfb ended before its display answered" >&2; return 1; }
    sleep 0.1
  done
  echo "display $DISPLAY does not answer" >&2
  return 1
}

stop_xvfb() { [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null || true; }

# Waits for a shown (mapped) window with exactly this title and prints its id.
wait_window() {
  local title=$1 id=""
  for _ in $(seq 1 200); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  echo "no window titled '$title' appeared" >&2
  return 1
}

# Prints "x y width height" of a window.
window_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                           /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# Clicks at a point of a window's client area.
click_at() {
  local id=$1 x=$2 y=$3 wx wy _w _h
  read -r wx wy _w _h < <(window_geometry "$id")
  # --sync waits for the pointer to move, so not when it is there already.
  if xdotool getmouselocation | grep -q "^x:$((wx + x)) y:$((wy + y)) "; then
    xdotool click 1
  else
    xdotool mousemove --sync $((wx + x)) $((wy + y)) click 1
  fi
}

# Types the two names into the main window, clears the short-link box when the
# fourth argument says "untick", and presses 生成网址.
generate_link() {
  local main=$1 user=$2 loved=$3 untick=${4:-}
  xdotool windowfocus --sync "$main"
  click_at "$main" 150 28 && xdotool type --delay 10 "$user"
  click_at "$main" 150 76 && xdotool type --delay 10 "$loved"
  if [ "$untick" = untick ]; then click_at "$main" 30 132; fi
  click_at "$main" 180 132
}

# Waits (at most 10 s) for the program started in this shell as $1 to end and
# checks that its exit code is 0; says what went wrong and returns 1 otherwise.
expect_clean_exit() {
  local pid=$1 code=0
  timeout 10 tail --pid="$pid" -f /dev/null || { echo "the program still runs" >&2; return 1; }
  wait "$pid" || code=$?
  [ "$code" -eq 0 ] || { echo "the program ended with exit code $code" >&2; return 1; }
}

# Keeps a screenshot of the whole screen as SCREENSHOTS/NAME.png when
# SCREENSHOTS is set.
shot() { [ -n "${SCREENSHOTS:-}" ] && import -window root "$SCREENSHOTS/$1.png" || true; }
