#!/usr/bin/env bash
# windows-deps.sh: builds the libraries the whole program needs on 64-bit Windows (Qt's base
# modules, OpenSSL, libcurl, simdjson) with MinGW-w64, static, from Debian's source packages, into
# a cache outside the clone. Prints the install prefix on its last line (stdout); progress, one
# line per component with its time, goes to stderr. A second run with the same sources and flags
# builds nothing.
#
#   DEPS_JOBS   jobs for the builds (default: one per core)
#   ORMEL_WINDOWS_DEPS_CACHE  where the cache lives
#               (default: ${XDG_CACHE_HOME:-~/.cache}/ormel-door-opener/windows-deps)
#
# The sources come through a private APT configuration whose deb-src entries are the machine's
# own APT sources (same addresses, suites and components, as source entries); the system's
# configuration is read, never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=${DEPS_JOBS:-$(nproc)}
cache=${ORMEL_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-${HOME:?}/.cache}/ormel-door-opener/windows-deps}
triplet=x86_64-w64-mingw32
mkdir -p "$cache"

say() { echo "windows-deps: $*" >&2; }

# --- The private APT configuration -------------------------------------------------------------
apt_dir=$cache/apt
mkdir -p "$apt_dir/etc/sources.list.d" "$apt_dir/etc/preferences.d" "$apt_dir/lists/partial" \
         "$apt_dir/archives/partial"

# Every enabled deb entry of the system's sources, as a deb-src entry (one-line and deb822 forms).
derive_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Stanzas are separated by blank lines; keep those whose Types has deb and that are enabled.
    awk '
      function flush() {
        if (n && types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && enabled !~ /^[[:space:]]*no/) {
          print "Types: deb-src"
          for (i = 1; i <= n; i++) print lines[i]
          print ""
        }
        n = 0; types = ""; enabled = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { types = substr($0, 7); next }
      /^Enabled:/ { enabled = substr($0, 9) }
      { lines[++n] = $0 }
      END { flush() }
    ' "$f"
  done
}
derive_sources >"$apt_dir/etc/sources.list.d/derived.sources.new"
# One-line entries and deb822 stanzas go into files of their own kind.
grep -E '^deb-src[[:space:]]' "$apt_dir/etc/sources.list.d/derived.sources.new" \
  >"$apt_dir/etc/sources.list.d/derived.list" || true
grep -vE '^deb-src[[:space:]]' "$apt_dir/etc/sources.list.d/derived.sources.new" \
  >"$apt_dir/etc/sources.list.d/derived.sources" || true
rm -f "$apt_dir/etc/sources.list.d/derived.sources.new"
: >"$apt_dir/etc/sources.list"

apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/etc/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
  -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::Archives=$apt_dir/archives"
  -o "APT::Sandbox::User=root"
  -o "Acquire::Languages=none"
)
# Index files older than a day are fetched again; otherwise the cached ones serve.
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 -print -quit)" ]; then
  t0=$SECONDS
  apt-get "${apt_opts[@]}" -q update >"$apt_dir/update.log" 2>&1 \
    || { cat "$apt_dir/update.log" >&2; say "apt-get update of the source indices failed"; exit 1; }
  say "source indices: $((SECONDS - t0)) s"
fi

# The candidate version of a source package, as apt-get source would fetch it.
source_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null \
    | awk -v p="$1" '/^Package:/ { cur = $2 } /^Version:/ && cur == p { print $2 }' \
    | sort -V | tail -n 1
}

# --- The flags, which the cache key includes ------------------------------------------------------
cc_version=$($triplet-gcc-posix -dumpfullversion)
# The CMake-built components' toolchain: MinGW-w64 with POSIX threads, finding the target's
# libraries in the compiler's tree and in the prefix being filled.
toolchain_text="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORMEL_DEPS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet \${ORMEL_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
"
qt_flags=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_openssl=OFF
  # Debian's tarball leaves out the tablet (wintab) headers; dynamic GL needs OpenGL.
  -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF
)
openssl_flags=(mingw64 no-shared no-tests)
curl_flags=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF
  -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF
  -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON
  -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
)
simdjson_flags=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DSIMDJSON_DEVELOPER_MODE=OFF)

declare -A version
for pkg in qt6-base openssl curl simdjson; do
  version[$pkg]=$(source_version "$pkg")
  [ -n "${version[$pkg]}" ] || { say "no source package $pkg in the machine's APT sources"; exit 1; }
done
key=$( {
  echo "gcc $cc_version"
  for pkg in qt6-base openssl curl simdjson; do echo "$pkg ${version[$pkg]}"; done
  echo "qt ${qt_flags[*]}"; echo "openssl ${openssl_flags[*]}"; echo "curl ${curl_flags[*]}"
  echo "simdjson ${simdjson_flags[*]}"
  echo "$toolchain_text"
} | sha256sum | cut -c1-16)
prefix=$cache/$key
mkdir -p "$prefix/.stamps"
toolchain=$prefix/.stamps/toolchain.cmake
echo "$toolchain_text" >"$toolchain"

# --- Building ------------------------------------------------------------------------------------
work=$cache/work
# The source tree of PKG, unpacked (and patched as Debian ships it) under $work; prints its path.
fetch_source() {
  local pkg=$1 ver=${version[$1]} dir=$work/$1-${version[$1]}
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    (cd "$dir" && apt-get "${apt_opts[@]}" -q source --download-only "$pkg=$ver" >fetch.log 2>&1) \
      || { cat "$dir/fetch.log" >&2; say "fetching $pkg $ver failed"; exit 1; }
    (cd "$dir" && dpkg-source --no-check -x ./*.dsc src >unpack.log 2>&1) \
      || { cat "$dir/unpack.log" >&2; say "unpacking $pkg $ver failed"; exit 1; }
    touch "$dir/.unpacked"
  fi
  echo "$dir/src"
}

# Runs "build_NAME" once per cache key; prints its time and where its log is.
component() {
  local name=$1 pkg=$2 log=$work/$1.log t0=$SECONDS
  if [ -f "$prefix/.stamps/$name" ]; then
    say "$name ${version[$pkg]}: cached"
    return
  fi
  mkdir -p "$work"
  local src rc
  src=$(fetch_source "$pkg")
  # In a subshell of its own, outside any condition, so that its first failing step stops it.
  set +e
  ( set -e; "build_$name" "$src" ) >"$log" 2>&1
  rc=$?
  set -e
  if ((rc)); then
    tail -n 40 "$log" >&2
    say "$name ${version[$pkg]}: failed after $((SECONDS - t0)) s (log: $log)"
    exit 1
  fi
  touch "$prefix/.stamps/$name"
  say "$name ${version[$pkg]}: built in $((SECONDS - t0)) s"
}

build_openssl() {
  local src=$1 b=$work/openssl-build
  rm -rf "$b"; cp -a "$src" "$b"; cd "$b"
  ./Configure "${openssl_flags[@]}" --cross-compile-prefix=$triplet- CC=gcc-posix \
    --prefix="$prefix" --libdir=lib
  make -j"$jobs" build_libs
  make install_dev
}

cmake_component() {
  local src=$1 b=$2; shift 2
  rm -rf "$b"
  cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DORMEL_DEPS_PREFIX="$prefix" "$@"
  cmake --build "$b" --parallel "$jobs"
  cmake --install "$b"
  rm -rf "$b"
}

build_curl() { cmake_component "$1" "$work/curl-build" "${curl_flags[@]}" -DOPENSSL_ROOT_DIR="$prefix"; }
build_simdjson() { cmake_component "$1" "$work/simdjson-build" "${simdjson_flags[@]}"; }
build_qt() { cmake_component "$1" "$work/qt-build" "${qt_flags[@]}"; }

component openssl openssl
component curl curl
component simdjson simdjson
component qt qt6-base
echo "$prefix"
