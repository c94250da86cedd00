#!/usr/bin/env bash
# velmora.msi in a fresh Wine prefix: `msiexec /i velmora.msi /qn` puts
# velmora.exe under the user's local programs folder, the Start-menu shortcut
# "Velmora" to it with the program's icon, one Add/Remove Programs entry (name,
# version, publisher, icon), registered for this user only, nothing under
# Program Files; the program starts from the path the shortcut names and shows
# its main window; `msiexec /x` leaves no file, folder, shortcut or registry
# value of ours in the prefix.
#
#   msi_install.sh VELMORA_MSI VELMORA_EXE VELMORA_ICO
#
# With SCREENSHOTS=dir, the installed program's screen is kept there.
set -euo pipefail
package=$(realpath "$1")
exe=$(realpath "$2")
icon=$(realpath "$3")
here=$(dirname "$0")
source "$here/../smoke/xvfb_common.sh"
source "$here/wine_common.sh"
source "$here/msi_common.sh"
begin_test

msi_codes "$package" package
msi_prefix
snapshot before

start=$SECONDS
msi_run install /i "$(winepath -w "$package")" || fail "msiexec /i ended with $?"
echo "installed in $((SECONDS - start)) s"
check_installed package "$exe" "$icon"

start_installed
echo "the installed program shows its main window"
shot installed
xdotool windowfocus --sync "$main" key Escape
expect_clean_exit "$APP_PID" || fail "the installed program did not end cleanly on Esc"
APP_PID=""
stop_wine

start=$SECONDS
msi_run uninstall /x "$(winepath -w "$package")" || fail "msiexec /x ended with $?"
echo "removed in $((SECONDS - start)) s"
[ -z "$(installed_entries)" ] || fail "Add/Remove Programs still lists Velmora"
check_nothing_left
echo "PASS"
