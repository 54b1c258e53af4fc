#!/usr/bin/env bash
# test-windows.sh [--core | --no-suite] [BUILD_DIR [CTEST_ARGS...]]: cross-builds for 64-bit Windows (MinGW-w64)
# and runs the tests under Wine, in a throwaway Wine prefix. By default the whole program (the
# window, the frame, HTTP, WebSocket, JSON and the BioStar 2 client, on the libraries
# scripts/windows-deps.sh builds once into the user's cache): its whole suite, then its installer
# and its window on a desktop (test-windows-desktop.sh); --no-suite the same with only the SDK's
# test (tests/sdk) of the suite; --core the Qt-free core alone, on nothing but Debian's packages.
# CTEST_ARGS go to ctest (e.g. -R door_look to run some tests of the suite only).
# Prints ctest's summary; fails when a test fails. Called by test.sh after the Linux passes.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=windows-mingw
suite=true
case "${1:-}" in
  --core) preset=windows-mingw-core; shift ;;
  --no-suite) suite=false; shift ;;
esac
dir=${1:-build/${preset#windows-}}
shift $(( $# > 0 ? 1 : 0 ))
jobs=${JOBS:-$(nproc)}

if [ "$preset" = windows-mingw ]; then
  ORMEL_WINDOWS_DEPS=$(DEPS_JOBS=$jobs scripts/windows-deps.sh | tail -n 1)
  export ORMEL_WINDOWS_DEPS
fi
cmake --preset "$preset" -B "$dir" --log-level=WARNING >/dev/null
cmake --build "$dir" --parallel "$jobs"

wine_bin=/usr/lib/wine  # Debian's wine64 keeps its 64-bit loader and server off the PATH
export PATH="$wine_bin:$PATH"
prefix_home=$(mktemp -d)
export WINEPREFIX="$prefix_home/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, no menu entries or file associations made for the user, and
# no crash debugger: Wine starts winedbg on a crash even without a debugger set, and it would hold
# the crashed test's pipe until the time-out instead of letting the test fail at once.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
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
quiet wine64 reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f || true
# The null display driver: a desktop without X. Without any, the shell's execute call (how the
# service manager runs sc.exe) misbehaves. It is read when the prefix starts, so start it again.
quiet wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
# Wine passes no QT_ variable of the caller's environment to its programs, so what the tests' Qt
# needs is the prefix's own: offscreen windows, and messages and Qt Test's report on the standard
# streams (by default a Windows Qt program without a console sends them to the debugger's log).
quiet wine64 reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f
quiet wine64 reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f
# Offscreen Qt on Windows takes its fonts from one folder, with no aliases: the default font it
# asks for ("Sans Serif") is no family there, so it gets the folder's first family by name. A
# folder of the prefix's own holds only DejaVu Sans and DejaVu Sans Mono (fonts-dejavu-core), so
# that first family is DejaVu Sans, the face fontconfig gives on Linux, whatever other fonts the
# machine has (fonts-dejavu-extra's "DejaVu Math TeX Gyre" would come first in the system's folder).
fonts="$prefix_home/fonts"
mkdir -p "$fonts"
for face in DejaVuSans DejaVuSans-Bold DejaVuSansMono DejaVuSansMono-Bold; do
  ln -s "/usr/share/fonts/truetype/dejavu/$face.ttf" "$fonts/"
done
quiet wine64 reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "Z:${fonts//\//\\}" /f
quiet wineserver -k || true
quiet wineserver -w || true
quiet wineserver -p
quiet wine64 wineboot
quiet wine64 cmd /c exit  # the first program after a boot is slow to start: not one of the tests

# A test whose process Wine failed to start is started again by the test's own launcher
# (cmake/RetryFailedStart.sh); any other failure fails the pass on its first run.
if $suite; then
  ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 300 "$@"
elif [ "$preset" = windows-mingw ]; then
  # Without the suite, still the SDK as a host gets it (tests/sdk): installed from this build, the
  # gallery and the smallest host cross-built against it and run here, every header compiled alone.
  ctest --test-dir "$dir" --output-on-failure --timeout 600 -R '^sdk_install_and_hosts$'
fi

# The whole program: its installer, installed, started on a desktop (Xvfb and openbox), pressed
# and uninstalled, in a prefix of its own.
if [ "$preset" = windows-mingw ]; then
  (cd "$dir" && cpack -G NSIS >/dev/null)
  scripts/test-windows-desktop.sh "$dir"
fi
