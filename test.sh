#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite: the release build's
# tests, the same suite under AddressSanitizer with UndefinedBehaviorSanitizer,
# the HTTP and threading tests under ThreadSanitizer, and the fuzz targets for a
# bounded time. Exits non-zero on any failure. Works from a git checkout and
# from an unpacked source archive alike.
#
#   ./test.sh          everything (what CI runs)
#   ./test.sh quick    the formatting check and the release build's tests only:
#                      the loop to run while working
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh

MODE="${1:-all}"
case "$MODE" in
  all | quick) ;;
  *)
    echo "usage: $0 [quick]" >&2
    exit 2
    ;;
esac

FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
if [ "$MODE" = quick ]; then
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
else
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
fi

section() { printf '\n==== %s ====\n' "$*"; }

# Run as root, the tests hand private folders under $TMPDIR (or /tmp) to other
# users: the throw-away PostgreSQL clusters run as postgres, the packaged
# service as nobody. One line now, instead of a wall of failures later.
if [ "$(id -u)" -eq 0 ]; then
  for user in postgres nobody; do
    if ! id "$user" >/dev/null 2>&1; then
      echo "test.sh: run as root, the tests need a user named $user, and there is none" >&2
      exit 1
    fi
    if ! runuser -u "$user" -- test -x "${TMPDIR:-/tmp}"; then
      echo "test.sh: the $user user cannot enter ${TMPDIR:-/tmp}, where the tests make its" \
        "folders: set TMPDIR to a folder others can enter" >&2
      exit 1
    fi
  done
fi

section "formatting"
# The C++ sources of the source folders (not of build/), found without git.
source_dirs=()
for dir in adapters bench core fuzz ports server tests tools; do
  [ -d "$dir" ] && source_dirs+=("$dir")
done
find "${source_dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 --no-run-if-empty clang-format --dry-run --Werror

section "release build and tests"
cmake --preset release -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH=ON >/dev/null
cmake --build --preset release
ctest --preset release -j2 --no-tests=error

if [ "$MODE" = quick ]; then
  section "quick: release suite passed (./test.sh without an argument runs everything)"
  exit 0
fi

section "velmora.exe: Windows cross build, tests under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows
# One Wine server for the whole run (the tests start many short programs).
export WINEPREFIX="$PWD/build/windows/wine"
scripts/wine-run.sh "$WINEPREFIX" cmd /c exit >/dev/null 2>&1 || true
wineserver --wait
wineserver --persistent=60
ctest --preset windows -j2 --no-tests=error
wineserver --kill || true
unset WINEPREFIX

section "AddressSanitizer + UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j2 --no-tests=error

section "ThreadSanitizer (HTTP and threading tests)"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan -j2 --no-tests=error -L "^(text|http|shortlink|program|server)$"

section "fuzz targets (${FUZZ_SECONDS} s each)"
# Each target runs on its own corpus under build/fuzz/corpus/, with the seeds of
# fuzz/seeds/ when there are any; a failing input is written under
# build/fuzz/artifacts/<target>/, and the failure's message and that path are
# shown here. Any failure fails the step, after every target has run.
if command -v clang++ >/dev/null 2>&1; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  failed=()
  ran=0
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="build/fuzz/corpus/$name"
    artifacts="build/fuzz/artifacts/$name"
    log="build/fuzz/logs/$name.log"
    rm -rf "$artifacts"
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
    ran=$((ran + 1))
    # -timeout: an input that takes 10 s is a fault of its own (a hang, a quadratic loop).
    if "$target" -max_total_time="$FUZZ_SECONDS" -max_len=4096 -timeout=10 \
      -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
      printf -- '-- %-28s %s\n' "$name" "$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)"
    else
      failed+=("$name")
      printf -- '-- %-28s FAILED (full log: %s)\n' "$name" "$log"
      # The property's message or the sanitizer's report, and where the input went.
      awk '/check failed|ERROR:|runtime error/ { shown = 1 } shown' "$log" | head -n 40
      grep -E 'Test unit written to' "$log" || echo "   (no failing input was written)"
      for unit in "$artifacts"/*; do
        [ -f "$unit" ] && echo "   reproduce: $target $unit"
      done
    fi
  done
  [ "$ran" -gt 0 ] || { echo "no fuzz targets were built"; exit 1; }
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz targets failed: ${failed[*]}"
    exit 1
  fi
else
  echo "clang++ not found: fuzz targets skipped"
fi

section "all passed"
