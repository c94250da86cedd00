#!/usr/bin/env bash
# velmora.exe under Wine, Xvfb and a window manager: the main window appears at
# its outer size, centred, and Generate with the names missing says so and
# opens nothing. With Chinese names pasted and the short link cleared, the
# result window (at its outer size, centred; its link box whole where the
# caption overlaps it) shows the greeting-page link with the names in GBK, the
# main window refuses to close meanwhile, and "复制网址" puts exactly that link
# on the clipboard (with the box emptied it does nothing). Esc closes the
# result window only; a second one is centred too and closes on the window
# manager's request; Esc in the main window ends the program with exit code 0.
#
#   generate_link.sh VELMORA_EXE WORK_DIR [zh|en] [GREETING_HOST]
#
# WORK_DIR keeps the Wine prefix between runs. The locale is Chinese (code
# page 936) or English (1252): the program must behave the same in both. With
# SCREENSHOTS=dir, screenshots are kept there; with VELMORA_DISPLAY=:N, Xvfb
# runs on that display.
set -euo pipefail
binary=$(realpath "$1")
dir=$(realpath -m "$2")
locale=${3:-zh}
greeting_host=${4:-greeting.example}
here=$(dirname "$0")
source "$here/../smoke/xvfb_common.sh"
source "$here/wine_common.sh"
begin_test

start_program "$binary" "$dir" "$locale"
window_at "main window" "$main" 265 201 || fail "main window misplaced"

# Both names missing: the message, no result window.
client_click "$main" 180 132
box=$(wait_window "信息：") || fail "no message for the missing names"
sleep 0.2
shot missing_names
[ -z "$(xdotool search --onlyvisible --name '^Velmora  生成结果$' 2>/dev/null)" ] ||
  fail "a result window opened without names"
wmctrl -i -c "$main"
sleep 0.3
xdotool search --onlyvisible --name '^Velmora$' >/dev/null || fail "the main window closed under a message box"
xdotool windowfocus --sync "$box" key Return
sleep 0.5
[ -z "$(xdotool search --onlyvisible --name '^信息：$' 2>/dev/null)" ] || fail "the message stayed"
[ -z "$(xdotool search --onlyvisible --name '^Velmora  生成结果$' 2>/dev/null)" ] ||
  fail "a result window opened after the message for the missing names"

# Chinese names, pasted; the short link cleared.
xdotool windowfocus --sync "$main"
paste_into "$main" 150 28 "张三"
paste_into "$main" 150 76 "李四"
client_click "$main" 30 132
sleep 0.3
shot main_window
client_click "$main" 180 132
result=$(wait_window "Velmora  生成结果") || fail "the result window did not appear"
sleep 0.5
shot result_window
window_at "result window" "$result" 275 175 || fail "result window misplaced"
# 标签1 and 编辑框1 share 8 pixels; the edit box is drawn whole, on top there.
import -window "$result" "$work/result.png"
overlap=$(convert "$work/result.png" -format "%[pixel:p{$((58 + WIN_CLIENT_LEFT)),$((36 + WIN_CLIENT_TOP))}]" info:)
[[ "$overlap" == *"(255,255,255)" || "$overlap" == white ]] || fail "the link box is covered where it meets 网址： ($overlap)"

# The main window is disabled: a close request and a click on 生成网址 do nothing.
wmctrl -i -c "$main"
client_click "$main" 180 132
sleep 0.5
xdotool search --onlyvisible --name '^Velmora$' >/dev/null || fail "the main window closed under the result window"
[ "$(xdotool search --onlyvisible --name '^Velmora  生成结果$' | wc -l)" -eq 1 ] ||
  fail "a second result window opened"

client_click "$result" 56 120
box=$(wait_window "信息：") || fail "no message after the copy"
sleep 0.3
shot copied
want="http://$greeting_host/qingrenjie/1314.asp?lx=%C0%EE%CB%C4&cl=%D5%C5%C8%FD"
copied=$(xclip -o -selection clipboard)
echo "clipboard: $copied"
[ "$copied" = "$want" ] || fail "clipboard holds '$copied', want '$want'"
xdotool windowfocus --sync "$box" key Return
sleep 0.3

# With the link box emptied, 复制网址 does nothing: no message, the clipboard
# as it was.
client_click "$result" 150 36
xdotool key End shift+Home Delete
client_click "$result" 56 120
sleep 1
[ -z "$(xdotool search --onlyvisible --name '^信息：$' 2>/dev/null)" ] || fail "a message for an empty link box"
[ "$(xclip -o -selection clipboard)" = "$want" ] || fail "the clipboard changed for an empty link box"

# Esc closes the result window only.
xdotool windowfocus --sync "$result" key Escape
sleep 0.5
[ -z "$(xdotool search --onlyvisible --name '^Velmora  生成结果$' 2>/dev/null)" ] ||
  fail "Esc left the result window open"
xdotool search --onlyvisible --name '^Velmora$' >/dev/null || fail "Esc in the result window ended the program"

# A second result window, closed by the window manager's close request (which
# the main window refused above), then Esc ends the program.
client_click "$main" 180 132
second=$(wait_window "Velmora  生成结果") || fail "the second result window did not appear"
sleep 0.3
window_at "second result window" "$second" 275 175 || fail "second result window misplaced"
wmctrl -i -c "$second"
sleep 0.5
[ -z "$(xdotool search --onlyvisible --name '^Velmora  生成结果$' 2>/dev/null)" ] ||
  fail "the close request left the result window open"
xdotool windowfocus --sync "$main" key Escape
expect_clean_exit "$APP_PID" || fail "the program did not end cleanly after Esc"
APP_PID=""
echo "1 passed, 0 failed"
