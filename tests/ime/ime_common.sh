# shellcheck shell=bash
# Shared by the input-method tests. Sourced after tests/smoke/xvfb_common.sh.
# Gives the test a home, a session bus and an input method of its own, so that
# nothing of the machine's set-up is read or changed, and ways to watch the
# input method's candidate window. Every wait is bounded and says what it
# waited for when it gives up.

IME_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

ime_fail() {
  echo "FAIL: $*" >&2
  [ -n "${IM_PID:-}" ] && echo "input method state: $(ime_state 2>&1)" >&2
  [ -n "${SCREENSHOTS:-}" ] && [ -n "${DISPLAY:-}" ] && import -window root "$SCREENSHOTS/failure.png"
  exit 1
}

# Exit code that the test registers as "skipped": a program or plug-in that the
# test needs is not installed.
IME_SKIP=77
ime_skip() {
  echo "SKIPPED (not a pass): $*" >&2
  exit "$IME_SKIP"
}

# poll SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds;
# after SECONDS, or as soon as COMMAND gives 2 (it never can succeed now), it
# says what did not happen and fails.
poll() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((${EPOCHREALTIME/./} + seconds * 1000000))
  local status
  while true; do
    status=0
    "$@" || status=$?
    [ "$status" -eq 0 ] && return 0
    # 2: it can never happen now (the process it waits on has ended).
    [ "$status" -eq 2 ] && { echo "stopped waiting for: $what" >&2; return 1; }
    if [ "${EPOCHREALTIME/./}" -gt "$deadline" ]; then
      echo "gave up after ${seconds} s waiting for: $what" >&2
      return 1
    fi
    sleep 0.1
  done
}

# Skips the test when one of the named programs is missing.
require_programs() {
  local missing=() program
  for program in "$@"; do command -v "$program" >/dev/null 2>&1 || missing+=("$program"); done
  [ ${#missing[@]} -eq 0 ] || ime_skip "not installed: ${missing[*]}"
}

# Skips the test when Qt 6 has no input-context plug-in of this name (fcitx5,
# ibus); Fcitx 5's comes with the package fcitx5-frontend-qt6.
require_qt_plugin() {
  local name=$1 dir
  for dir in /usr/lib/*/qt6/plugins/platforminputcontexts /usr/lib/qt6/plugins/platforminputcontexts; do
    [ -e "$dir/lib${name}platforminputcontextplugin.so" ] && return 0
  done
  ime_skip "Qt 6 has no '$name' input-context plug-in (install fcitx5-frontend-qt6 for Fcitx 5)"
}

# ime_home DIR: a home, configuration, data and runtime folder under DIR, and
# no input-method settings inherited from the caller's environment.
ime_home() {
  local dir=$1
  export HOME=$dir/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
  export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
  export XDG_CONFIG_DIRS=$dir/xdg XDG_RUNTIME_DIR=$dir/run
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
    "$XDG_CONFIG_DIRS" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset GTK_IM_MODULE QT_IM_MODULE XMODIFIERS IBUS_ADDRESS SESSION_MANAGER
  unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
}

bus_answers() {
  process_alive "$BUS_PID" dbus-daemon || return 2
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames >/dev/null 2>&1
}

# start_session_bus DIR: a session bus listening in DIR that starts no service
# on demand (so a client cannot start a second input method behind the
# test's back). Sets BUS_PID.
start_session_bus() {
  local address="unix:path=$1/bus"
  dbus-daemon --config-file="$IME_DIR/session_bus.conf" --address="$address" --nofork \
    --nopidfile >"$1/bus.log" 2>&1 &
  BUS_PID=$!
  export DBUS_SESSION_BUS_ADDRESS=$address
  poll 10 "the session bus" bus_answers || ime_fail "the session bus did not start: $(cat "$1/bus.log")"
}

stop_session_bus() {
  [ -n "${BUS_PID:-}" ] || return 0
  kill "$BUS_PID" 2>/dev/null || true
  wait "$BUS_PID" 2>/dev/null || true
  BUS_PID=""
}

# name_owned NAME: a program has taken NAME on the session bus.
name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# process_alive PID NAME: fails with a message when the process has ended.
process_alive() {
  kill -0 "$1" 2>/dev/null || { echo "$2 has ended" >&2; return 1; }
}

# window_gone TITLE: no shown window has exactly this title.
window_gone() { [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }

# window_still WINDOW: true once the window's place and size have been the
# same for three calls in a row.
placed_last="" placed_count=0
window_still() {
  local now
  now=$(window_geometry "$1")
  if [ "$now" = "$placed_last" ]; then
    placed_count=$((placed_count + 1))
  else
    placed_last=$now placed_count=0
  fi
  [ "$placed_count" -ge 2 ]
}

# wait_placed WINDOW: waits until the window has stopped moving (a window
# manager frames a window, and the program then centres it again).
wait_placed() {
  placed_last="" placed_count=0
  poll 10 "the window to settle" window_still "$1" || ime_fail "the window kept moving"
}

# --- Fcitx 5 -----------------------------------------------------------------

# Fcitx 5 is ready for Qt programs once its front end for them answers on the
# bus and its user interface (which draws the candidate window) is loaded.
fcitx5_ready() {
  process_alive "$IM_PID" fcitx5 || return 2
  name_owned org.fcitx.Fcitx5 &&
    dbus-send --session --print-reply --dest=org.fcitx.Fcitx5 /org/freedesktop/portal/inputmethod \
      org.freedesktop.DBus.Introspectable.Introspect 2>/dev/null | grep -q org.fcitx.Fcitx.InputMethod1 &&
    dbus-send --session --print-reply --dest=org.fcitx.Fcitx5 /controller \
      org.fcitx.Fcitx.Controller1.CurrentUI 2>/dev/null | grep -q classicui
}

# start_fcitx5 DIR: Fcitx 5 with the US keyboard and Pinyin (see fcitx5/), only
# the add-ons that typing Pinyin into a Qt program needs, its log in
# DIR/fcitx5.log. Sets IM_PID and IM_LOG.
start_fcitx5() {
  IM_LOG=$1/fcitx5.log
  mkdir -p "$XDG_CONFIG_HOME/fcitx5"
  cp "$IME_DIR/fcitx5/profile" "$IME_DIR/fcitx5/config" "$XDG_CONFIG_HOME/fcitx5/"
  setsid fcitx5 --disable=all --enable=dbus,dbusfrontend,xcb,classicui,keyboard,pinyin,punctuation \
    >"$IM_LOG" 2>&1 &
  IM_PID=$!
  poll 30 "fcitx5 to be ready on the session bus" fcitx5_ready ||
    ime_fail "the input method could not start; its log:"$'\n'"$(cat "$IM_LOG")"
}

# The input contexts that Fcitx 5 knows of, one a line.
fcitx5_contexts() {
  dbus-send --session --print-reply --dest=org.fcitx.Fcitx5 /controller \
    org.fcitx.Fcitx.Controller1.DebugInfo 2>/dev/null | grep ' IC '
}

# The program (its name is "velmora") has an input context.
fcitx5_has_context() { fcitx5_contexts | grep -q 'program:velmora '; }

# Pinyin is on in the focused input context: fcitx5-remote prints 2 for an
# active input method (1 for the keyboard) and the input method's name.
fcitx5_pinyin_on() {
  [ "$(fcitx5-remote 2>/dev/null)" = 2 ] && [ "$(fcitx5-remote -n 2>/dev/null)" = pinyin ]
}

# Switches Pinyin on with the trigger key, Ctrl+Space, as a user does, once the
# program has an input context. The input state is shared by all windows, so
# this is done once.
fcitx5_use_pinyin() {
  poll 20 "an input context of the program" fcitx5_has_context ||
    ime_fail "the program has no input context in the input method (is QT_IM_MODULE=fcitx" \
      "honoured, is fcitx5-frontend-qt6 installed?)"
  xdotool key ctrl+space
  poll 10 "Ctrl+Space to switch Pinyin on" fcitx5_pinyin_on ||
    ime_fail "Pinyin did not come on; the input method knows of: $(fcitx5_contexts)"
}

# --- IBus --------------------------------------------------------------------

# The address of IBus's own bus, where its daemon, panel and engines meet.
ibus_call() {
  dbus-send --address="$(ibus address 2>/dev/null)" --print-reply "$@" 2>/dev/null
}

# IBus is ready once its daemon answers and its panel (which draws the
# candidate window) has joined its bus.
ibus_ready() {
  process_alive "$IM_PID" ibus-daemon || return 2
  ibus_call --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.IBus.Panel | grep -q 'boolean true'
}

# start_ibus DIR: the IBus daemon with its GTK panel and its settings kept in
# memory, its log in DIR/ibus.log. Sets IM_PID and IM_LOG.
start_ibus() {
  IM_LOG=$1/ibus.log
  export GSETTINGS_BACKEND=memory
  setsid ibus-daemon --panel=/usr/libexec/ibus-ui-gtk3 --config=/usr/libexec/ibus-memconf \
    --emoji-extension=disable --cache=none >"$IM_LOG" 2>&1 &
  IM_PID=$!
  poll 30 "ibus-daemon and its panel" ibus_ready ||
    ime_fail "the input method could not start; its log:"$'\n'"$(cat "$IM_LOG")"
}

ibus_libpinyin_on() {
  [ "$(ibus engine 2>/dev/null)" = libpinyin ] && return 0
  ibus engine libpinyin >/dev/null 2>&1
  return 1
}

# Chooses the libpinyin engine, as the panel's menu does; the engine is the
# same for all windows.
ibus_use_pinyin() {
  poll 20 "the libpinyin engine" ibus_libpinyin_on || ime_fail "IBus did not take the libpinyin engine"
}

# --- Either ------------------------------------------------------------------

# start_input_method DIR: the input method named by $IME (fcitx5 or ibus).
start_input_method() {
  case $IME in
    fcitx5) start_fcitx5 "$1" ;;
    ibus) start_ibus "$1" ;;
  esac
}

# Ends the input method and whatever it started (its process group).
stop_input_method() {
  [ -n "${IM_PID:-}" ] || return 0
  kill -- "-$IM_PID" 2>/dev/null || true
  wait "$IM_PID" 2>/dev/null || true
  IM_PID=""
}

# Switches Pinyin on.
use_pinyin() { "${IME}_use_pinyin"; }

# What the input method says of its state, for failure messages.
ime_state() {
  case $IME in
    fcitx5) echo "state $(fcitx5-remote) $(fcitx5-remote -n)"$'\n'"$(fcitx5_contexts)" ;;
    ibus) echo "engine $(ibus engine)" ;;
  esac
}

# The value of QT_IM_MODULE that selects the input method.
qt_im_module() {
  case $IME in
    fcitx5) echo fcitx ;;
    ibus) echo ibus ;;
  esac
}

# --- The candidate window ----------------------------------------------------

# Prints the id of the shown candidate window, if there is one.
candidate_window() {
  local class
  case $IME in
    fcitx5) class='^fcitx$' ;;
    ibus) class='^ibus-ui-gtk3$' ;;
  esac
  xdotool search --onlyvisible --class "$class" 2>/dev/null | head -n 1
}

candidates_shown() { [ -n "$(candidate_window)" ]; }
candidates_hidden() { [ -z "$(candidate_window)" ]; }

# wait_candidates WHAT: waits for the candidate window after typing WHAT.
wait_candidates() {
  poll 20 "the candidate window after typing '$1'" candidates_shown ||
    ime_fail "no candidate window appeared while composing '$1'"
}

# wait_no_candidates WHY: waits for the candidate window to go.
wait_no_candidates() {
  poll 20 "the candidate window to close ($1)" candidates_hidden ||
    ime_fail "the candidate window stayed open ($1)"
}

# candidates_near WINDOW X Y W H: the candidate window lies just below the
# edit box at X,Y (size W x H, in WINDOW's client area), where the text cursor
# is. A wide candidate window may be shifted left to stay on the screen, so it
# need only span part of the box. Sets candidates_seen.
candidates_near() {
  local window=$1 x=$2 y=$3 w=$4 h=$5 wx wy cx cy cw _w _h
  read -r wx wy _w _h < <(window_geometry "$window")
  read -r cx cy cw _h < <(window_geometry "$(candidate_window)")
  local left=$((wx + x)) top=$((wy + y))
  candidates_seen="candidate window at $cx,$cy width $cw; edit box at $left,$top size ${w}x${h}"
  [ "$cx" -le $((left + w)) ] && [ $((cx + cw)) -ge "$left" ] &&
    [ "$cy" -ge "$top" ] && [ "$cy" -le $((top + h + 16)) ]
}

# candidates_by_box WINDOW X Y W H: the candidate window is by the edit box's
# text cursor, not at a corner of the screen. It may first show for a moment
# where the text cursor was before the composition (IBus, when the
# composition replaces a selection in a box whose text was scrolled), so it is
# given a few seconds to get there.
candidates_by_box() {
  poll 5 "the candidate window by the text cursor" candidates_near "$@" ||
    ime_fail "the candidate window is not by the edit box's text cursor: $candidates_seen"
  echo "$candidates_seen"
}
