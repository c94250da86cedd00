#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in the build tree's own
# Wine prefix, made on first use (wineboot; serialised, so that tests started
# together do not make it twice).
#
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer asked for: the programs need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait
  fi
) 9>"$prefix.lock"
# A program that outlives its allowance is ended (what CTest's own time-out
# cannot be relied on to do for a Wine process).
exec timeout --kill-after=5 "${VELMORA_WINE_TIMEOUT:-300}" wine "$@"
