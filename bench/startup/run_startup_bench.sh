#!/usr/bin/env bash
# Runs the start-up benchmark on a display of its own (Xvfb, no window manager).
#   bench/startup/run_startup_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build/release}
source "$(dirname "$0")/../../tests/smoke/xvfb_common.sh"
trap stop_xvfb EXIT
export XDG_RUNTIME_DIR=$(mktemp -d)
start_xvfb
"$build/bench/startup_bench" "$build/bench/velmora_startup" "$build/bench/bare_window_startup" \
  "${2:-20}"
