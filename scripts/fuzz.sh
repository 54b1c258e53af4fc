#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets of tests/fuzz in the clang-sanitizer preset's
# build (Clang 14 with AddressSanitizer and UndefinedBehaviorSanitizer, build/clang-sanitizer) and
# runs each one for SECONDS (default 60), starting from its seed corpus tests/fuzz/corpus/<target>/.
# Inputs it finds interesting are kept in build/fuzz-corpus/<target>/ for the next run. A crash or a
# failed oracle stops with exit 1 and leaves the input in build/fuzz-artifacts/: add it to
# tests/fuzz/corpus/<target>/ (and a case to the ordinary tests) once mended.
#
# fuzz.sh --runs N: each target for N inputs from a fixed random seed instead, with a throw-away
# corpus (the test run's short step).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
runs=""
while (($#)); do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    *) seconds=$1; shift ;;
  esac
done

targets=(reg_file json bs2_reply crypt iso8601 websocket_url)
# Longest input per target: what its real input can be, within reason (a stored password, a date, an address).
declare -A max_len=([reg_file]=8192 [json]=8192 [bs2_reply]=8192 [crypt]=512 [iso8601]=256 [websocket_url]=512)

build=build/clang-sanitizer
cmake --preset clang-sanitizer --log-level=WARNING >/dev/null
cmake --build --preset clang-sanitizer --parallel "${JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzzer}"

artifacts=build/fuzz-artifacts
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

for target in "${targets[@]}"; do
  if [ -n "$runs" ]; then
    corpus="$scratch/$target"
    budget=(-runs="$runs" -seed=1)
  else
    corpus="build/fuzz-corpus/$target"
    budget=(-max_total_time="$seconds")
  fi
  mkdir -p "$corpus"
  echo "== $target"
  "$build/tests/fuzz/${target}_fuzzer" "${budget[@]}" -max_len="${max_len[$target]}" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" "tests/fuzz/corpus/$target" \
    2>"$scratch/$target.log" || {
      tail -n 60 "$scratch/$target.log"
      echo "fuzz: $target failed; the input is in $artifacts/" >&2
      exit 1
    }
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)|^Done' "$scratch/$target.log" || true
done
