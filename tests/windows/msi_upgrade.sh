#!/usr/bin/env bash
# Upgrading velmora.msi in place, in a fresh Wine prefix: the older package,
# then the newer one over it: one Add/Remove Programs entry, of the newer
# version, the newer package's velmora.exe in the same place (its bytes and
# its version resource), the shortcut still pointing at it and the program
# starting from there. Then the older one again, silently and with the basic
# interface: refused, with the downgrade message; the newer stays as it was.
# Its removal leaves nothing of either.
#
#   msi_upgrade.sh OLDER_MSI OLDER_EXE NEWER_MSI NEWER_EXE VELMORA_ICO
set -euo pipefail
older=$(realpath "$1")
older_exe=$(realpath "$2")
newer=$(realpath "$3")
newer_exe=$(realpath "$4")
icon=$(realpath "$5")
here=$(dirname "$0")
source "$here/../smoke/xvfb_common.sh"
source "$here/wine_common.sh"
source "$here/msi_common.sh"
begin_test

msi_codes "$older" old
msi_codes "$newer" new
[ "$old_upgrade" = "$new_upgrade" ] || fail "the packages have different UpgradeCodes"
[ "$old_product" != "$new_product" ] || fail "the two versions have one ProductCode"
! cmp -s "$older_exe" "$newer_exe" || fail "the two packages hold the same velmora.exe"
msi_prefix
snapshot before

msi_run older /i "$(winepath -w "$older")" || fail "installing $old_version ended with $?"
check_installed old "$older_exe" "$icon"

start=$SECONDS
msi_run newer /i "$(winepath -w "$newer")" || fail "installing $new_version over $old_version ended with $?"
echo "upgraded $old_version to $new_version in $((SECONDS - start)) s"
check_installed new "$newer_exe" "$icon"
grep -q "$(python3 "$inspect" packed "$old_product")" "$WINEPREFIX/user.reg" &&
  fail "$old_version is still registered after the upgrade"
start_installed
echo "the upgraded program starts from the shortcut's path"
xdotool windowfocus --sync "$main" key Escape
expect_clean_exit "$APP_PID" || fail "the upgraded program did not end cleanly on Esc"
APP_PID=""
stop_wine

# Refused, silently as a deployment runs it: msiexec ends with 1603 (the
# install failed; 67, its low byte, as Wine's exit code reaches Linux).
code=0
msi_run downgrade /i "$(winepath -w "$older")" || code=$?
[ "$code" -eq 1603 ] || [ "$code" -eq 67 ] || fail "installing $old_version over $new_version ended with $code"
check_installed new "$newer_exe" "$icon"
# And with the basic interface: the message box says why (its text as
# Wine's message-box trace shows it), and OK ends the install as failed.
WINEDEBUG=+msgbox wine msiexec /i "$(winepath -w "$older")" /qb >"$work/downgrade-ui.log" 2>&1 &
APP_PID=$!
box=$(wait_window "Install Failed") || fail "no message on the downgrade"
grep -q 'A newer version of Velmora is already installed' "$work/downgrade-ui.log" ||
  fail "the downgrade's message does not say a newer version is installed"
shot downgrade
xdotool windowfocus --sync "$box" key Return
code=0
timeout 20 tail --pid="$APP_PID" -f /dev/null || fail "msiexec still runs after the message"
wait "$APP_PID" || code=$?
APP_PID=""
[ "$code" -eq 1603 ] || [ "$code" -eq 67 ] || fail "the refused downgrade ended with $code"
wineserver -w
echo "installing $old_version over $new_version: refused (exit code $code) with the downgrade message"
check_installed new "$newer_exe" "$icon"

msi_run uninstall /x "$new_product" || fail "msiexec /x $new_product ended with $?"
[ -z "$(installed_entries)" ] || fail "Add/Remove Programs still lists Velmora"
check_nothing_left
echo "PASS"
