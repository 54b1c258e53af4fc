#!/usr/bin/env bash
# Sets up a Debian 12 machine, then builds and runs every test in a normal build, again under GCC's
# AddressSanitizer and UndefinedBehaviorSanitizer, once more under Clang's (which also runs the fuzz
# targets briefly), and the Windows cross build with its tests under Wine. Tests
# never touch the user's own settings: each test makes its own hive, and the whole run points the
# configuration folder at a temporary one as well.
#
# test.sh --quick [LABEL]: the inner loop: builds the normal build and runs its tests only (those
# of one test folder with LABEL, a ctest label: the folder below tests/, matched as a regular
# expression, e.g. registry or door_opener/window). JOBS jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
label=()
if [ "${1:-}" = --quick ]; then
  quick=true
  if [ -n "${2:-}" ]; then label=(--label-regex "$2"); fi
fi

scripts/setup.sh

run_home=$(mktemp -d)
trap 'rm -rf "$run_home"' EXIT
export XDG_CONFIG_HOME="$run_home/config"
unset BS2_REGISTRY
export QT_QPA_PLATFORM=offscreen
jobs=${JOBS:-$(nproc)}

if $quick; then
  JOBS=$jobs scripts/build.sh dev
  exec ctest --preset dev --parallel "$jobs" --no-label-summary "${label[@]}"
fi

# Both builds treat warnings as errors (the presets set ORMEL_WERROR).
echo "== normal build =="
scripts/build.sh dev
ctest --preset dev --parallel "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
scripts/build.sh sanitizer
# intercept_tls_get_addr=0: the leak check's tracer reads the dynamic TLS blocks of libraries
# loaded at run time (libcurl's GnuTLS, p11-kit, com_err) through a guess at glibc's block layout
# that now and then takes a heap address for a header and reads a wild range: the test passes and
# the tracer crashes at exit ("Tracer caught signal 11"; a loaded 2-core machine saw it in about one
# run in ten of the session tests). Off, those libraries' dynamic TLS is not scanned; our own
# thread_locals are in the programs' static TLS and still are.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --preset sanitizer --parallel "$jobs"

# Clang's sanitizers catch what GCC's miss (and the reverse), and only Clang has libFuzzer: one
# Clang build (the clang-sanitizer preset), with the fuzz targets, runs the whole suite once more
# and then each fuzz target for a fixed number of inputs.
echo "== Clang AddressSanitizer + UndefinedBehaviorSanitizer build, and a short fuzz =="
cmake --preset clang-sanitizer --log-level=WARNING >/dev/null
cmake --build --preset clang-sanitizer --parallel "$jobs"
ctest --preset clang-sanitizer --parallel "$jobs"
scripts/fuzz.sh --runs 5000

# Windows (the MinGW-w64 cross build, tests under Wine): the whole project (Qt, OpenSSL, libcurl
# and simdjson from scripts/windows-deps.sh, built once into the user's cache) built with warnings
# as errors, its whole suite under Wine, then its installer installed, its window pressed and the
# program uninstalled under Wine (test-windows-desktop.sh).
echo "== Windows cross build, its tests, installer and window under Wine =="
JOBS=$jobs scripts/test-windows.sh build/mingw
