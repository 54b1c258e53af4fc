#!/usr/bin/env bash
# check_sdk.sh BUILD_DIR SOURCE_DIR DOORCTL DEMO_SERVER
# Installs the SDK (components Development and Modules, stripped as the .deb has it) into a
# temporary prefix and uses it as a host outside this tree would: builds examples/frame-gallery,
# examples/frame-host and a module probe with find_package(Ormel), runs them offscreen on
# temporary settings hives, and compiles every installed header alone.
set -euo pipefail
build=$1
src=$2
doorctl=$3
demo_server=$4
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
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$work/config"  # nothing reaches the user's own settings
unset BS2_REGISTRY
configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix"
           "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror")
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
reg_value() {  # reg_value HIVE FOLDER NAME: the value's data, empty when it is missing
  BS2_REGISTRY="$1" "$doorctl" reg query "HKCU\\SYSTEM\\CurrentControlSet\\Services\\$2" /v "$3" 2>/dev/null |
    sed -n "s/^ *$3 *REG_[A-Z_]* *//p"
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
gallery="$gallery_build/frame-gallery"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$gallery" --help) ||
  fail "frame-gallery --help needs a display or fails"
for option in --bs2-panel --scroll-to --screenshot --help; do
  grep -q -- "$option" <<<"$help" || fail "frame-gallery --help doesn't name $option"
done
status=0
"$gallery" --no-such-option >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "frame-gallery with a wrong option exits with $status, not 2"

# The default start shows the rows: each stores its default at once, and the close the geometry.
hive="$work/gallery.db"
BS2_REGISTRY="$hive" "$gallery" --screenshot "$work/rows.png" || fail "frame-gallery (default start)"
[ "$(head -c 8 "$work/rows.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "no screenshot"
[ "$(reg_value "$hive" BS2_FrameGallery gallery-name)" = "Main entrance" ] || fail "the gallery's rows stored nothing"
[ -n "$(reg_value "$hive" BS2_FrameGallery Width)" ] || fail "the gallery's close stored no geometry"

# With the connection panel, against the stand-in server: only a login test that succeeded (its
# reply read through the JSON reader module) stores the server's address.
"$demo_server" >"$work/port" &
server_pid=$!
for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
[ -n "$port" ] || fail "the demo server printed no port"
hive="$work/confirmed.db"
for value in bs2-api-protocol=http bs2-api-ip=127.0.0.1 bs2-api-port=$port bs2-userid=admin; do
  BS2_REGISTRY="$hive" "$doorctl" reg add 'HKCU\SYSTEM\CurrentControlSet\Services\BS2_FrameGallery' \
    /v "${value%%=*}" /d "${value#*=}" /f >/dev/null
done
BS2_REGISTRY="$hive" "$gallery" --bs2-panel --screenshot "$work/confirmed.png" || fail "frame-gallery --bs2-panel"
[ "$(reg_value "$hive" BS2_FrameGallery bs2-api-url)" = "http://127.0.0.1:$port/api/" ] ||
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
hive="$work/host.db"
BS2_REGISTRY="$hive" "$host_build/frame-host" &
host_pid=$!
for _ in $(seq 600); do
  [ -n "$(reg_value "$hive" BS2_FrameHost site-name)" ] && break
  kill -0 "$host_pid" 2>/dev/null || fail "frame-host ended by itself"
  sleep 0.1
done
[ "$(reg_value "$hive" BS2_FrameHost site-name)" = "Main entrance" ] || fail "frame-host's row stored nothing"
kill -0 "$host_pid" 2>/dev/null || fail "frame-host ended by itself"
kill "$host_pid"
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
"$work/headers-build/module_probe" || fail "a run-time module does not load in a host"

echo "sdk: $n headers alone, the gallery, the smallest host and the module probe against the installed SDK"
