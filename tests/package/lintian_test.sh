#!/usr/bin/env bash
# Both Debian packages, the program's and the service's, checked by lintian:
# no error and no warning (the informational tags are shown, not counted).
# Each package's changelog begins with an entry for the package's own name and
# version.
set -euo pipefail
build=$1
work=$(mktemp -d "$build/lintian-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/program" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack (the program's package)"; }
cpack --config "$build/CPackServerConfig.cmake" -B "$work/server" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack (the service's package)"; }
debs=("$work"/program/velmora_*.deb "$work"/server/velmora-server_*.deb)
for deb in "${debs[@]}"; do [ -f "$deb" ] || fail "no package $deb"; done

# No warning is kept: a warning that must stay goes in a lintian-overrides
# file installed with its package, with its reason (README, "Install").
status=0
lintian --fail-on error,warning --display-info "${debs[@]}" >"$work/lintian.txt" 2>"$work/lintian.err" ||
  status=$?
echo "lintian $(lintian --print-version) on: ${debs[*]##*/}"
cat "$work/lintian.txt"
printf 'errors: %d, warnings: %d, informational: %d\n' \
  "$(grep -c '^E: ' "$work/lintian.txt" || true)" "$(grep -c '^W: ' "$work/lintian.txt" || true)" \
  "$(grep -c '^I: ' "$work/lintian.txt" || true)"
[ "$status" -ne 1 ] || { cat "$work/lintian.err"; fail "lintian did not run"; }
[ "$status" -eq 0 ] || fail "lintian: errors or warnings (E: and W: above)"

for deb in "${debs[@]}"; do
  package=$(dpkg-deb -f "$deb" Package)
  version=$(dpkg-deb -f "$deb" Version)
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/changelog.gz" |
    gzip -dc >"$work/changelog" || fail "$package has no changelog.gz"
  top="$(dpkg-parsechangelog -l "$work/changelog" -S Source) $(dpkg-parsechangelog -l "$work/changelog" -S Version)"
  [ "$top" = "$package $version" ] || fail "$package $version: its changelog's latest entry is $top"
done
echo "1 passed, 0 failed"
