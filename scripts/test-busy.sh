#!/usr/bin/env bash
# test-busy.sh [RUNS]: the normal build's tests RUNS times in a row (default 3) while every core
# this script may use is kept busy by two spinning loops: a test whose timing holds only on an
# idle machine fails here. Builds the normal build first. Under `taskset -c 0,1` it is a loaded
# 2-core machine: the loops and the tests share those two cores. Stops at the first failing run.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
cores=$(nproc)  # the cores this process may run on

run_home=$(mktemp -d)
loops=()
cleanup() {
  if ((${#loops[@]})); then kill "${loops[@]}" 2>/dev/null || true; fi
  rm -rf "$run_home"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$run_home/config"
unset BS2_REGISTRY
export QT_QPA_PLATFORM=offscreen

JOBS=$cores scripts/build.sh dev
for _ in $(seq $((2 * cores))); do
  (while :; do :; done) &
  loops+=($!)
done
for run in $(seq "$runs"); do
  echo "== run $run of $runs, $((2 * cores)) busy loops on $cores cores =="
  ctest --preset dev --parallel "$cores" --no-label-summary
done
