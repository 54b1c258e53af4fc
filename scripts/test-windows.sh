#!/usr/bin/env bash
# test-windows.sh [BUILD_DIR]: cross-builds the Qt-free core for 64-bit Windows (MinGW-w64) and
# runs its tests under Wine, in a throwaway Wine prefix. Prints ctest's summary; fails when a test
# fails. Called by test.sh after the Linux passes.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/mingw}
jobs=${JOBS:-$(nproc)}

cmake --preset windows-mingw -B "$dir" -DORMEL_WERROR=ON >/dev/null
cmake --build "$dir" --parallel "$jobs"

wine_bin=/usr/lib/wine  # Debian's wine64 keeps its 64-bit loader and server off the PATH
export PATH="$wine_bin:$PATH"
prefix_home=$(mktemp -d)
export WINEPREFIX="$prefix_home/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, and no menu entries or file associations made for the user.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The C runtime reads TZ in its own format; without it, local time comes from the prefix, which
# Wine sets up from the build machine's zone.
unset TZ
unset DISPLAY WAYLAND_DISPLAY  # console programs only; the display driver is set below

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix_home"
}
trap cleanup EXIT

# A persistent server and a booted prefix before the first test: otherwise the background programs
# (services.exe, rpcss.exe, ...) that the first test starts inherit ctest's output pipe, and ctest
# waits for them forever. Every Wine call here has /dev/null for all three streams for that reason.
quiet() { "$@" </dev/null >/dev/null 2>&1; }
mkdir -p "$WINEPREFIX"
quiet wineserver -p
quiet wine64 wineboot --init
# No crash debugger: it would hold a crashing test's pipe until the time-out.
quiet wine64 reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f || true
# The null display driver: a desktop without X. Without any, the shell's execute call (how the
# service manager runs sc.exe) misbehaves. It is read when the prefix starts, so start it again.
quiet wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
quiet wineserver -k || true
quiet wineserver -w || true
quiet wineserver -p
quiet wine64 wineboot
quiet wine64 cmd /c exit  # the first program after a boot is slow to start: not one of the tests

# Now and then Wine fails to start a test's process while many start at once (the test "fails" in
# about 10 ms with no output at all, and passes when run again). Such a test gets up to two more
# runs; a real failure fails every run and still fails the pass.
ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 300 --repeat until-pass:3
