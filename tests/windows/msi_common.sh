# shellcheck shell=bash disable=SC2034  # the names set here are the callers'
# Shared by the tests of velmora.msi under Wine. Sourced after
# tests/smoke/xvfb_common.sh and wine_common.sh (begin_test, prepare_wine);
# defines msi_prefix, msi_codes, msi_run, snapshot, check_installed,
# installed_entries, check_nothing_left and start_installed.
#
# Where Wine differs from Windows here:
# - Wine writes the Add/Remove Programs entry under HKLM (Uninstall\{code})
#   even for a per-user package; the per-user registration is the product
#   under HKCU\Software\Microsoft\Installer\Products and the installer data
#   under the user's own SID (not S-1-5-18).
# - Like Windows, it writes no DisplayIcon for a package: Add/Remove Programs
#   takes the icon from the product's ProductIcon (ARPPRODUCTICON, extracted
#   to the user's Installer folder).
# - Its menu builder turns Start-menu shortcuts into .desktop files under
#   $HOME; it is turned off here, and HOME is the test's own folder.

inspect="$(dirname "${BASH_SOURCE[0]}")/msi_read.py"

# A fresh Wine prefix in the work folder (Chinese locale, the fonts of
# prepare_wine): WINEPREFIX; `user_dir`, the user's profile in it; `programs`
# and `start_menu`, where the package puts the program and its shortcut.
msi_prefix() {
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  mkdir -p "$HOME"
  prepare_wine "$work/wine" zh || fail "no Wine prefix"
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  local users=$WINEPREFIX/drive_c/users name
  for name in "$users"/*; do
    [ "$(basename "$name")" = Public ] || user_dir=$name
  done
  [ -n "${user_dir:-}" ] || fail "no user profile in the prefix"
  user_win="C:\\users\\$(basename "$user_dir")"
  programs=$user_dir/AppData/Local/Programs
  start_menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
}

# The codes of a package (PREFIX_product, PREFIX_upgrade, PREFIX_version) and
# every GUID in it, as written and as Windows Installer packs them, added to
# `our_codes` (a pattern of alternatives for grep -E).
msi_codes() {
  local package=$1 prefix=$2 properties guid
  properties=$(msiinfo export "$package" Property | tr -d "\r") || fail "msiinfo cannot read $package"
  printf -v "${prefix}_product" '%s' "$(awk -F'\t' '$1 == "ProductCode" { print $2 }' <<<"$properties")"
  printf -v "${prefix}_upgrade" '%s' "$(awk -F'\t' '$1 == "UpgradeCode" { print $2 }' <<<"$properties")"
  printf -v "${prefix}_version" '%s' "$(awk -F'\t' '$1 == "ProductVersion" { print $2 }' <<<"$properties")"
  for guid in $( (echo "$properties"; msiinfo export "$package" Component) |
                  grep -oE '\{[0-9A-F-]{36}\}' | sort -u); do
    our_codes+="${our_codes:+|}${guid:1:36}|$(python3 "$inspect" packed "$guid")"
  done
}

# Runs msiexec with ARGUMENTS, silently, its log in work/NAME.log; waits
# until the prefix's server has ended (the registry files are then written).
# Returns msiexec's exit code.
msi_run() {
  local name=$1 code=0
  shift
  env -u DISPLAY timeout 120 wine msiexec "$@" /qn /l*v "$(winepath -w "$work/$name.log" 2>/dev/null)" \
    >/dev/null 2>&1 || code=$?
  wineserver -w
  return "$code"
}

# Lists the prefix's files and folders (work/NAME.files) and its registry's
# keys and values (work/NAME.registry, HKCU\… and HKLM\…).
snapshot() {
  local name=$1
  (cd "$WINEPREFIX" && find drive_c | LC_ALL=C sort) >"$work/$name.files"
  { python3 "$inspect" entries "$WINEPREFIX/user.reg" | sed 's/^/HKCU\\/'
    python3 "$inspect" entries "$WINEPREFIX/system.reg" | sed 's/^/HKLM\\/'; } |
    LC_ALL=C sort >"$work/$name.registry"
}

# A value of the prefix's registry: reg_value HKCU|HKLM KEY NAME.
reg_value() {
  local file=user.reg
  [ "$1" = HKLM ] && file=system.reg
  python3 "$inspect" reg "$WINEPREFIX/$file" "$2" "$3"
}

# Turns C:\… of the prefix into its path on Linux.
unix_path() {
  local path=${1//\\//}
  printf '%s/drive_c/%s' "$WINEPREFIX" "${path#[Cc]:/}"
}

# The Add/Remove Programs entries named Velmora: "CODE VERSION", one a line.
installed_entries() {
  local hive code
  for hive in HKLM HKCU; do
    local file=system.reg
    [ "$hive" = HKCU ] && file=user.reg
    local base='Software\Microsoft\Windows\CurrentVersion\Uninstall'
    for code in $(python3 "$inspect" keys "$WINEPREFIX/$file" "$base"); do
      [ "$(reg_value "$hive" "$base\\$code" DisplayName)" = Velmora ] || continue
      echo "$code $(reg_value "$hive" "$base\\$code" DisplayVersion)"
    done
  done
}

# Checks the installed product of the package whose codes have PREFIX
# (msi_codes): its velmora.exe (the same bytes as EXE), the Start-menu
# shortcut to it with the program's icon (ICON), the one Add/Remove Programs
# entry, the registration for this user only, nothing under Program Files.
check_installed() {
  local prefix=$1 exe=$2 icon=$3
  local product_var=${prefix}_product version_var=${prefix}_version
  local product=${!product_var} version=${!version_var}
  local packed
  packed=$(python3 "$inspect" packed "$product")

  local installed=$programs/Velmora/velmora.exe
  [ -f "$installed" ] || fail "no velmora.exe in the user's programs folder ($installed)"
  cmp -s "$installed" "$exe" || fail "the installed velmora.exe is not the package's"
  local file_version
  file_version=$(python3 "$inspect" version "$installed")
  [ "$file_version" = "$version.0" ] || fail "velmora.exe says version $file_version, the package $version"
  [ "$(reg_value HKCU 'Software\Velmora\Installer' Program)" = \
    "$user_win\\AppData\\Local\\Programs\\Velmora\\velmora.exe" ] ||
    fail "the HKCU key path of velmora.exe is not its place"

  local lnk="$start_menu/Velmora.lnk" fields
  [ -f "$lnk" ] || fail "no Velmora.lnk in the user's Start menu"
  fields=$(python3 "$inspect" lnk "$lnk") || fail "Velmora.lnk cannot be read"
  shortcut_target=$(sed -n 's/^target=//p' <<<"$fields")
  shortcut_dir=$(sed -n 's/^workdir=//p' <<<"$fields")
  [ "$(unix_path "$shortcut_target")" = "$installed" ] || fail "the shortcut points at '$shortcut_target'"
  local shortcut_icon
  shortcut_icon=$(sed -n 's/^icon=//p' <<<"$fields")
  cmp -s "$(unix_path "$shortcut_icon")" "$icon" || fail "the shortcut's icon ('$shortcut_icon') is not the program's"
  grep -qx 'iconindex=0' <<<"$fields" || fail "the shortcut's icon index is not 0"

  local entries
  entries=$(installed_entries)
  [ "$entries" = "$product $version" ] ||
    fail "Add/Remove Programs: want one entry, $product $version; have: ${entries:-none}"
  local uninstall="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
  [ "$(reg_value HKLM "$uninstall" Publisher)" = Velmora ] || fail "the entry's publisher is not Velmora"
  local products="Software\\Microsoft\\Installer\\Products\\$packed"
  [ "$(reg_value HKCU "$products" ProductName)" = Velmora ] || fail "the product is not registered for the user (HKCU)"
  cmp -s "$(unix_path "$(reg_value HKCU "$products" ProductIcon)")" "$icon" ||
    fail "the entry's icon (ProductIcon) is not the program's"
  # Registered for this user: not among the machine's products, and the
  # installer's data under the user's SID, not the machine's (S-1-5-18).
  local system=$WINEPREFIX/system.reg machine user_data sid sid_products mine=""
  machine=$(python3 "$inspect" keys "$system" 'Software\Classes\Installer\Products' || true)
  ! grep -qx "$packed" <<<"$machine" || fail "the product is registered for the machine"
  user_data='Software\Microsoft\Windows\CurrentVersion\Installer\UserData'
  for sid in $(python3 "$inspect" keys "$system" "$user_data"); do
    sid_products=$(python3 "$inspect" keys "$system" "$user_data\\$sid\\Products" || true)
    if grep -qx "$packed" <<<"$sid_products"; then mine+=" $sid"; fi
  done
  [ -n "$mine" ] && [[ $mine != *S-1-5-18* ]] || fail "the product's installer data is under '${mine:-no SID}'"
  local added
  added=$(LC_ALL=C comm -13 "$work/before.files" <(cd "$WINEPREFIX" && find drive_c | LC_ALL=C sort))
  ! grep -E '^drive_c/Program Files' <<<"$added" || fail "the package put files under Program Files"
  echo "installed: $product $version in $programs/Velmora, shortcut and entry as they should be"
}

# Fails unless the prefix holds no file, folder, shortcut or registry value of
# ours beyond the snapshot `before` (snapshot): the only folders allowed to
# stay are Windows Installer's own (empty) caches.
check_nothing_left() {
  snapshot after
  local added
  added=$(LC_ALL=C comm -13 "$work/before.files" "$work/after.files" |
    grep -vxE "drive_c/windows/Installer|drive_c/users/[^/]+/AppData/Roaming/Microsoft/Installer" || true)
  [ -z "$added" ] || fail "left in the prefix: $added"
  added=$(LC_ALL=C comm -13 "$work/before.registry" "$work/after.registry" | grep -iE "velmora|$our_codes" || true)
  [ -z "$added" ] || fail "left in the registry: $added"
  echo "removed: no file, folder or registry value of ours is left" \
    "($(LC_ALL=C comm -13 "$work/before.registry" "$work/after.registry" | wc -l) registry lines of Wine's own differ)"
}

# Starts the installed program as its shortcut names it (target and working
# folder) on a display of its own, and waits for its main window: `main`.
start_installed() {
  start_display
  start_window_manager "$work" || fail "no window manager"
  (cd "$(unix_path "$shortcut_dir")" && exec wine "$shortcut_target") >"$work/wine.log" 2>&1 &
  APP_PID=$!
  main=$(wait_window "Velmora") || fail "the installed program's main window did not appear"
  sleep 0.5
}
