#!/usr/bin/env bash
# Every option that velmora-server --help lists has an entry in the OPTIONS
# section of its manual page.
set -euo pipefail
server=$1
page=$2
fail() { echo "FAIL: $*"; exit 1; }

in_help=$("$server" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
[ -n "$in_help" ] || fail "--help lists no option"
# The tag lines of the section's .TP entries, "\-" read as "-".
in_page=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed 's/\\-/-/g' |
  awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' | grep -oE -- '^\.[BIR]+ +"?--[a-z][a-z0-9-]*' |
  grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
one_line() { tr '\n' ' ' <<<"$1"; }
echo "--help: $(one_line "$in_help")"
echo "manual: $(one_line "$in_page")"
missing=$(comm -23 <(echo "$in_help") <(echo "$in_page"))
[ -z "$missing" ] || fail "the manual page lacks $(one_line "$missing")"
extra=$(comm -13 <(echo "$in_help") <(echo "$in_page"))
[ -z "$extra" ] || echo "note: the manual page documents options --help does not list: $(one_line "$extra")"
echo "1 passed, 0 failed"
