#!/usr/bin/env bash
# velmora.msi read with msiinfo, before anything is installed: a per-user
# package that needs no elevation (the summary information's word count,
# no ALLUSERS), the product's name, publisher, version and the UpgradeCode
# fixed in velmora.wxs; velmora.exe (the same bytes as the build's) under
# %LOCALAPPDATA%\Programs\Velmora and nothing under Program Files; the
# Start-menu shortcut with the icon; components keyed by HKCU values only;
# the major upgrade (an older version replaced, a newer one refused).
#
#   msi_tables.sh VELMORA_MSI VELMORA_EXE VERSION VELMORA_WXS
set -euo pipefail
package=$(realpath "$1") exe=$(realpath "$2") version=$3 wxs=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# msiinfo writes the binary columns of a table it exports into the working folder.
cd "$work"

# A table as tab-separated rows, without msiinfo's three header lines.
table() { msiinfo export "$package" "$1" | tr -d '\r' | tail -n +4; }
property() { table Property | awk -F'\t' -v name="$1" '$1 == name { print $2; found = 1 } END { exit !found }'; }

# The summary information: x64, compressed (2), no elevation needed (8).
summary=$(msiinfo suminfo "$package")
grep -qx 'Template: x64;1033' <<<"$summary" || fail "template: $(grep Template <<<"$summary")"
words=$(sed -n 's/^Source: \([0-9]*\).*/\1/p' <<<"$summary")
[ -n "$words" ] && (((words & 2) && (words & 8))) ||
  fail "word count $words: not compressed, or elevation asked for"

upgrade_code=$(grep -o 'UpgradeCode="[-0-9A-Fa-f]*"' "$wxs" | cut -d'"' -f2)
declare -A want=([ProductName]=Velmora [Manufacturer]=Velmora [ProductVersion]=$version
                 [UpgradeCode]="{$upgrade_code}" [ARPPRODUCTICON]=velmora.ico)
for name in "${!want[@]}"; do
  got=$(property "$name") || fail "no property $name"
  [ "$got" = "${want[$name]}" ] || fail "$name is '$got', want '${want[$name]}'"
done
for name in ALLUSERS MSIINSTALLPERUSER; do
  ! property "$name" >/dev/null || fail "$name is set: the package would not be per user only"
done

# velmora.exe, the only file, under LocalAppDataFolder\Programs\Velmora.
[ "$(table File | cut -f1,3)" = "$(printf 'velmora.exe\tvelmora.exe')" ] || fail "files: $(table File)"
directories=$(table Directory)
grep -qx "$(printf 'INSTALLDIR\tLocalProgramsFolder\tVelmora')" <<<"$directories" &&
  grep -qx "$(printf 'LocalProgramsFolder\tLocalAppDataFolder\tPrograms')" <<<"$directories" ||
  fail "velmora.exe is not under LocalAppDataFolder\\Programs\\Velmora: $directories"
! grep -q 'ProgramFiles' <<<"$directories" || fail "a folder under Program Files"
msiextract -C files "$package" >/dev/null || fail "msiextract cannot unpack the package"
cmp -s "files/Programs/Velmora/velmora.exe" "$exe" || fail "the package's velmora.exe is not the build's"

# The shortcut: Start menu, "Velmora", the installed program, its icon.
[ "$(table Shortcut | cut -f2,3,5,9,10,12)" = \
  "$(printf 'ProgramMenuFolder\tVelmora\t[INSTALLDIR]velmora.exe\tvelmora.ico\t0\tINSTALLDIR')" ] ||
  fail "shortcut: $(table Shortcut)"
[ "$(table Icon | cut -f1)" = velmora.ico ] || fail "icons: $(table Icon)"

# Every registry value under HKCU (root 1), and every component keyed by one.
registry=$(table Registry)
[ -n "$registry" ] && ! cut -f2 <<<"$registry" | grep -vqx 1 || fail "registry values outside HKCU: $registry"
while read -r component key; do
  cut -f1 <<<"$registry" | grep -qx "$key" || fail "component $component is keyed by '$key', not an HKCU value"
done < <(table Component | cut -f1,6)

# The major upgrade: versions below this one are found and removed (before
# anything is installed), a version above it is detected and refuses.
upgrade=$(table Upgrade | cut -f1-3,5,7)
[ "$upgrade" = "$(printf '{%s}\t\t%s\t1\tWIX_UPGRADE_DETECTED\n{%s}\t%s\t\t2\tWIX_DOWNGRADE_DETECTED' \
  "$upgrade_code" "$version" "$upgrade_code" "$version")" ] || fail "upgrade table: $upgrade"
sequence=$(table InstallExecuteSequence | sort -t$'\t' -k3,3n | cut -f1 | tr '\n' ' ')
[[ $sequence == *"InstallValidate RemoveExistingProducts InstallInitialize"* ]] ||
  fail "RemoveExistingProducts is not between InstallValidate and InstallInitialize: $sequence"
[ "$(table LaunchCondition | cut -f1)" = "NOT WIX_DOWNGRADE_DETECTED" ] ||
  fail "no downgrade condition: $(table LaunchCondition)"
echo "PASS: velmora.msi $version, $(stat -c %s "$package") bytes"
