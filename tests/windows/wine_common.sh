# shellcheck shell=bash disable=SC2034  # the PIDs set here are the callers'
# Shared by the tests that run velmora.exe under Wine and Xvfb. Sourced after
# tests/smoke/xvfb_common.sh; defines begin_test, fail, start_program,
# prepare_wine, start_display, start_window_manager, measure_frame,
# client_click, window_at, paste_into, start_velmora and stop_wine.
#
# Wine differs from Windows where these tests look:
# - Frames: by default Wine leaves the frame to the X window manager, which
#   draws its own (openbox: 1 px sides, a 20 px title) around the Windows
#   client area; the outer size is then the manager's, not the 265 x 201 that
#   Windows gives. The prefix here sets Decorated=N: Wine draws the Windows
#   frame itself (3 px sides, a 19 px caption), so the X window is the whole
#   Windows window and its size and place are the ones Windows would give.
# - Fonts: Wine has no Chinese fonts of its own; the prefix links Tahoma (the
#   DEFAULT_GUI_FONT in an English locale) to WenQuanYi Micro Hei and puts it
#   in for SimSun (a Chinese locale's), and Debian's Wine needs Marlett (the
#   caption buttons) copied into the prefix.
# - Clipboard: Wine offers CF_UNICODETEXT to X as UTF8_STRING (and STRING,
#   text/plain); the CF_TEXT bytes themselves are not seen from X.

# Makes (the first time: wineboot -i and the settings below, about 25 s) and
# sets up the Wine prefix DIR/wine-prefix, and chooses the locale: "zh"
# (Chinese, PRC: code page 936, built once into DIR/locale) or "en" (English:
# code page 1252). The calling test holds the prefix to itself until it ends:
# programs of one prefix share one Wine server, whose desktop and clipboard
# would follow the first test's display.
prepare_wine() {
  local dir=$1 locale=${2:-zh}
  mkdir -p "$dir"
  exec 9>"$dir/wine-prefix.lock"
  flock 9
  export WINEPREFIX=$dir/wine-prefix WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer
  case $locale in
    zh)
      if [ ! -e "$dir/locale/zh_CN.UTF-8/LC_CTYPE" ]; then
        mkdir -p "$dir/locale"
        localedef -i zh_CN -f UTF-8 "$dir/locale/zh_CN.UTF-8" >/dev/null 2>&1 ||
          [ -e "$dir/locale/zh_CN.UTF-8/LC_CTYPE" ] || { echo "cannot make the zh_CN.UTF-8 locale" >&2; return 1; }
      fi
      export LOCPATH=$dir/locale LANG=zh_CN.UTF-8
      ;;
    en) export LANG=C.UTF-8 ;;
    *) echo "unknown locale $locale" >&2; return 1 ;;
  esac
  unset LC_ALL LANGUAGE
  [ -e "$WINEPREFIX/.velmora-ready" ] && return 0
  local start=$SECONDS
  env -u DISPLAY wineboot -i >/dev/null 2>&1 || true
  wineserver -w  # the registry is written out when the server ends
  [ -e "$WINEPREFIX/system.reg" ] || { echo "wineboot did not make $WINEPREFIX" >&2; return 1; }
  local link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  local cjk='WenQuanYi Micro Hei'
  env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  for face in Tahoma 'Microsoft Sans Serif'; do
    env -u DISPLAY wine reg add "$link" /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,$cjk" /f >/dev/null 2>&1
  done
  for face in SimSun NSimSun 'Microsoft YaHei'; do
    env -u DISPLAY wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "$cjk" /f >/dev/null 2>&1
  done
  for font in /usr/share/wine/fonts/marlett.ttf /usr/lib/wine/fonts/marlett.ttf; do
    [ -e "$font" ] && cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/" && break
  done
  wineserver -w
  touch "$WINEPREFIX/.velmora-ready"
  echo "Wine prefix made in $((SECONDS - start)) s"
}

# Starts Xvfb: on VELMORA_DISPLAY (":73", say) when that is set, otherwise on
# a free display of Xvfb's choosing (start_xvfb).
start_display() {
  [ -z "${VELMORA_DISPLAY:-}" ] && { start_xvfb; return; }
  Xvfb "$VELMORA_DISPLAY" -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=$VELMORA_DISPLAY
  wait_display
}

# Starts openbox on the display and waits until it manages windows.
start_window_manager() {
  local work=$1
  echo '<openbox_config xmlns="http://openbox.org/3.4/rc"/>' >"$work/openbox.xml"
  openbox --config-file "$work/openbox.xml" >"$work/wm.log" 2>&1 &
  WM_PID=$!
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  echo "the window manager did not start" >&2
  return 1
}

# Wine's frame of a fixed window with a caption (Decorated=N): the client area
# starts this far from the window's top left. The caption's height follows its
# font, so measure_frame reads it off the window.
WIN_CLIENT_LEFT=3
WIN_CLIENT_TOP=22

# Sets WIN_CLIENT_TOP from a window (at least 200 pixels wide): the first row
# below the 3-pixel frame whose colour differs from the caption's, in a column
# of the caption that holds neither title nor buttons.
measure_frame() {
  local id=$1 image
  image=$(mktemp --suffix=.png)
  import -window "$id" "$image"
  local top
  top=$(convert "$image" -crop 1x64+200+0 +repage txt:- |
    awk 'NR > 1 { split($1, at, /[,:]/); colour[at[2]] = $NF }
         END { for (y = 4; y < 64; ++y) if (colour[y] != colour[3]) { print y; exit } }')
  rm -f "$image"
  [ -n "$top" ] && WIN_CLIENT_TOP=$top
  echo "client area at $WIN_CLIENT_LEFT,$WIN_CLIENT_TOP in the window"
}

# Clicks at a point of a window's client area (places as in the control tables).
client_click() { click_at "$1" $(($2 + WIN_CLIENT_LEFT)) $(($3 + WIN_CLIENT_TOP)); }

# Fails unless the window is WIDTH x HEIGHT, centred on the 1024 x 768 screen.
window_at() {
  local what=$1 id=$2 want_w=$3 want_h=$4 x y w h
  read -r x y w h < <(window_geometry "$id")
  echo "$what: at $x,$y size ${w}x${h}"
  [ "$w" -eq "$want_w" ] && [ "$h" -eq "$want_h" ] || { echo "$what: size ${w}x${h}, want ${want_w}x${want_h}" >&2; return 1; }
  [ "$x" -eq $(((1024 - w) / 2)) ] && [ "$y" -eq $(((768 - h) / 2)) ] || { echo "$what: not centred ($x,$y)" >&2; return 1; }
}

# Puts text on the X clipboard and pastes it into the control at x,y.
paste_into() {
  local id=$1 x=$2 y=$3 text=$4
  printf '%s' "$text" | xclip -selection clipboard
  client_click "$id" "$x" "$y"
  xdotool key --clearmodifiers ctrl+v
}

# Starts the program under Wine; its process is APP_PID.
start_velmora() {
  wine "$1" >"$2" 2>&1 &
  APP_PID=$!
}

# Ends what still runs in the prefix and waits until its server has gone.
stop_wine() { [ -n "${WINEPREFIX:-}" ] && { wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; } || true; }

# What every test here begins with: a work folder `work`, removed at the end,
# when the program (APP_PID), the Wine server, a service of the test's
# (service_pid), the window manager and Xvfb are ended too.
begin_test() {
  work=$(mktemp -d)
  XVFB_PID="" APP_PID="" service_pid="" WM_PID=""
  trap end_test EXIT
}

end_test() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  stop_wine
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}

# Ends the test as failed, with the last lines of the program's and the
# service's output (and a screenshot, with SCREENSHOTS=dir).
fail() {
  echo "FAIL (${locale:-zh}): $*"
  shot failure
  local log
  for log in "$work/wine.log" "$work/service.log"; do
    [ -s "$log" ] && tail -5 "$log"
  done
  exit 1
}


# Starts velmora.exe (BINARY) in the prefix of DIR and the locale, on a display
# of its own with a window manager, and waits for its main window: `main`, its
# frame measured.
start_program() {
  local binary=$1 dir=$2 locale=$3
  prepare_wine "$dir" "$locale" || fail "no Wine prefix"
  start_display
  start_window_manager "$work" || fail "no window manager"
  start_velmora "$binary" "$work/wine.log"
  main=$(wait_window "Velmora") || fail "the main window did not appear"
  sleep 0.5
  measure_frame "$main"
}
