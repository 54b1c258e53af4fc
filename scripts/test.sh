#!/usr/bin/env bash
# Sets up a Debian 12 machine, then builds and runs every test three times: in a normal build,
# under GCC's AddressSanitizer and UndefinedBehaviorSanitizer, and under Clang's, which also runs
# the fuzz targets briefly. Tests never touch the user's own settings: each test makes its own
# hive, and the whole run points the configuration folder at a temporary one as well.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

run_home=$(mktemp -d)
trap 'rm -rf "$run_home"' EXIT
export XDG_CONFIG_HOME="$run_home/config"
unset BS2_REGISTRY
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== normal build =="
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMEL_WERROR=ON
ctest --test-dir build/release --output-on-failure --parallel "$jobs" --timeout 600

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DORMEL_SANITIZE=ON -DORMEL_BUILD_BENCH=OFF -DORMEL_WERROR=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build/asan --output-on-failure --parallel "$jobs" --timeout 900

# Clang's sanitizers catch what GCC's miss (and the reverse), and only Clang has libFuzzer: one
# Clang build (the clang-sanitizer preset), with the fuzz targets, runs the whole suite once more
# and then each fuzz target for a fixed number of inputs.
echo "== Clang AddressSanitizer + UndefinedBehaviorSanitizer build, and a short fuzz =="
cmake --preset clang-sanitizer --log-level=WARNING >/dev/null
cmake --build --preset clang-sanitizer --parallel "$jobs"
ctest --preset clang-sanitizer --parallel "$jobs"
scripts/fuzz.sh --runs 5000
