#!/usr/bin/env bash
# check_sdk.sh BUILD_DIR SOURCE_DIR DOORCTL DEMO_SERVER [--windows TOOLCHAIN_FILE WINDOWS_DEPS]
# Installs the SDK (components Development and Modules, stripped as the .deb has it) into a
# temporary prefix and uses it as a host outside this tree would: builds examples/frame-gallery,
# examples/frame-host and a module probe with find_package(Ormel), runs them on empty settings,
# and compiles every installed header alone. --windows: the same for the cross build, with its
# toolchain and libraries; the programs run under Wine, in the prefix that test-windows.sh made
# (their settings are that prefix's registry, emptied first).
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
doorctl=$3
demo_server=$4
windows=false
if [ "${5:-}" = --windows ]; then
  windows=true
  toolchain=$6
  windows_deps=$7
  [ -n "${WINEPREFIX:-}" ] || { echo "FAIL: no WINEPREFIX: run the Windows tests through scripts/test-windows.sh" >&2; exit 1; }
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
# A fixed place inside the build folder, so that the compiler cache serves the next run.
work="$build/tests/sdk/work"
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
server_pid=
host_pid=
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  [ -z "$host_pid" ] || kill "$host_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$work/config"  # nothing reaches the user's own settings
unset BS2_REGISTRY
configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release
           "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror")
if $windows; then
  # The toolchain looks for packages below the target's roots only: the SDK is named directly.
  configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORMEL_WINDOWS_DEPS="$windows_deps"
              -DOrmel_DIR="$prefix/lib/cmake/Ormel")
  exe=.exe
  qt_platform=(-platform windows)  # the prefix asks for offscreen, which only this tree links in
else
  configure+=(-DCMAKE_PREFIX_PATH="$prefix")
  exe=
  qt_platform=()
fi
if command -v ccache >/dev/null; then
  configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$src"
fi
build_host() {  # build_host SOURCE BINARY: configures and builds one host; its log on failure
  if ! { cmake -S "$1" -B "$2" "${configure[@]}" && cmake --build "$2" --parallel 4; } >"$2.log" 2>&1; then
    cat "$2.log" >&2
    fail "building $1 against the installed SDK"
  fi
}

# The settings a case runs on: off Windows a hive file of its own, on Windows the folder emptied.
hive="$work/none.db"
new_settings() {  # new_settings CASE FOLDER
  if $windows; then
    "$wine" reg delete "HKCU\\SYSTEM\\CurrentControlSet\\Services\\$2" /f </dev/null >/dev/null 2>&1 || true
  else
    hive="$work/$1.db"
  fi
}
run() {  # run PROGRAM ARG...: on the case's settings; one that hangs is ended after 5 minutes
  if $windows; then
    timeout 300 "$wine" "$@" </dev/null
  else
    BS2_REGISTRY="$hive" timeout 300 "$@"
  fi
}
start() {  # start PROGRAM ARG... &: as run, as a process of its own that kill ends
  if $windows; then
    exec "$wine" "$@" </dev/null
  else
    BS2_REGISTRY="$hive" exec "$@"
  fi
}
file_arg() {  # file_arg PATH: as the program takes it (Wine's Z: drive is the root folder)
  if $windows; then echo "Z:${1//\//\\}"; else echo "$1"; fi
}
reg_value() {  # reg_value FOLDER NAME: the value's data in the case's settings, empty when missing
  run "$doorctl" reg query "HKCU\\SYSTEM\\CurrentControlSet\\Services\\$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
reg_put() {  # reg_put FOLDER NAME DATA
  run "$doorctl" reg add "HKCU\\SYSTEM\\CurrentControlSet\\Services\\$1" /v "$2" /d "$3" /f >/dev/null
}

# 1. The install: exactly the listed headers, and nothing they include that the package's Config
# doesn't find.
for component in Development Modules; do
  cmake --install "$build" --prefix "$prefix" --component "$component" --strip >/dev/null
done
(cd "$prefix/include/ormel" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed-headers.txt"
LC_ALL=C sort "$build/sdk-headers.txt" | diff -u - "$work/installed-headers.txt" ||
  fail "the installed headers differ from the SDK's list"
if grep -rEn '#include [<"](boost|rapidjson|simdjson|curl|openssl|sqlite3)' "$prefix/include/ormel"; then
  fail "an installed header includes a library the SDK's package doesn't find"
fi
config=$(find "$prefix" -name OrmelConfig.cmake)
[ -n "$config" ] && [ -f "$(dirname "$config")/OrmelConfigVersion.cmake" ] || fail "no package files"

# 2. The gallery, as a project of its own.
gallery_build="$work/frame-gallery"
build_host "$src/examples/frame-gallery" "$gallery_build"
gallery="$gallery_build/frame-gallery$exe"
help=$(unset DISPLAY WAYLAND_DISPLAY; QT_QPA_PLATFORM=xcb run "$gallery" --help) ||
  fail "frame-gallery --help needs a display or fails"
for option in --bs2-panel --scroll-to --screenshot --help; do
  grep -q -- "$option" <<<"$help" || fail "frame-gallery --help doesn't name $option"
done
status=0
run "$gallery" "${qt_platform[@]}" --no-such-option >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "frame-gallery with a wrong option exits with $status, not 2"

# The default start shows the rows: each stores its default at once, and the close the geometry.
new_settings gallery BS2_FrameGallery
run "$gallery" "${qt_platform[@]}" --screenshot "$(file_arg "$work/rows.png")" || fail "frame-gallery (default start)"
[ "$(head -c 8 "$work/rows.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "no screenshot"
[ "$(reg_value BS2_FrameGallery gallery-name)" = "Main entrance" ] || fail "the gallery's rows stored nothing"
[ -n "$(reg_value BS2_FrameGallery Width)" ] || fail "the gallery's close stored no geometry"

# With the connection panel, against the stand-in server: only a login test that succeeded (its
# reply read through the JSON reader) stores the server's address.
(start "$demo_server" >"$work/port") &
server_pid=$!
for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(tr -d '\r' <"$work/port")
[ -n "$port" ] || fail "the demo server printed no port"
new_settings confirmed BS2_FrameGallery
for value in bs2-api-protocol=http bs2-api-ip=127.0.0.1 bs2-api-port=$port bs2-userid=admin; do
  reg_put BS2_FrameGallery "${value%%=*}" "${value#*=}"
done
run "$gallery" "${qt_platform[@]}" --bs2-panel --screenshot "$(file_arg "$work/confirmed.png")" ||
  fail "frame-gallery --bs2-panel"
[ "$(reg_value BS2_FrameGallery bs2-api-url)" = "http://127.0.0.1:$port/api/" ] ||
  fail "the gallery's login test against the demo server did not succeed"

# 3. The smallest host: docs/frame-for-hosts.md shows its two files whole (its first cmake and
# cpp blocks); it runs until closed, so it is ended once its row has stored its default.
doc_block() {  # doc_block LANGUAGE: the first fenced block of that language in the document
  awk -v fence="\`\`\`$1" '$0 == fence { inside = 1; next } inside && $0 == "```" { exit } inside' \
    "$src/docs/frame-for-hosts.md"
}
doc_block cmake | diff -u - "$src/examples/frame-host/CMakeLists.txt" ||
  fail "docs/frame-for-hosts.md shows another CMakeLists.txt than examples/frame-host's"
doc_block cpp | diff -u - "$src/examples/frame-host/main.cpp" ||
  fail "docs/frame-for-hosts.md shows another main.cpp than examples/frame-host's"
host_build="$work/frame-host"
build_host "$src/examples/frame-host" "$host_build"
new_settings host BS2_FrameHost
(start "$host_build/frame-host$exe" "${qt_platform[@]}") &
host_pid=$!
for _ in $(seq 600); do
  [ -n "$(reg_value BS2_FrameHost site-name)" ] && break
  kill -0 "$host_pid" 2>/dev/null || fail "frame-host ended by itself"
  sleep 0.1
done
[ "$(reg_value BS2_FrameHost site-name)" = "Main entrance" ] || fail "frame-host's row stored nothing"
kill -0 "$host_pid" 2>/dev/null || fail "frame-host ended by itself"
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true
host_pid=

# 4. Every installed header alone (twice: a second inclusion must be harmless), with the warnings
# of our own builds, and the module probe.
headers="$work/headers"
mkdir -p "$headers/tu"
tus=""
n=0
while read -r header; do
  n=$((n + 1))
  printf '#include "%s"\n#include "%s"\n' "$header" "$header" >"$headers/tu/header_$n.cpp"
  tus+=" tu/header_$n.cpp"
done <"$build/sdk-headers.txt"
cp "$src/tests/sdk/ModuleProbe.cpp" "$headers/"
cat >"$headers/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(OrmelHeaders LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Ormel 1 CONFIG REQUIRED)
get_property(imported DIRECTORY PROPERTY IMPORTED_TARGETS)
list(FILTER imported INCLUDE REGEX "^Ormel::")
# Our headers as a host's own, not as system headers: their warnings count.
set_target_properties(\${imported} PROPERTIES SYSTEM OFF)
add_library(headers OBJECT $tus)
target_link_libraries(headers PRIVATE \${imported})
add_executable(module_probe ModuleProbe.cpp)
target_link_libraries(module_probe PRIVATE Ormel::json Ormel::websocket)
EOF
build_host "$headers" "$work/headers-build"
run "$work/headers-build/module_probe$exe" || fail "a run-time module does not load in a host"

echo "sdk: $n headers alone, the gallery, the smallest host and the module probe against the installed SDK"
