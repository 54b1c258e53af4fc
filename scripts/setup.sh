#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (apt; sudo when not root). Installs
# nothing when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  # The compiler cache every build uses when it is there (CMakeLists.txt).
  ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  rapidjson-dev libboost1.81-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  # packaging: the .debs' dependencies, the validators of the launcher entry and metainfo, and
  # lintian for the -dev package
  dpkg-dev desktop-file-utils appstream lintian
  # The desktop tests: a reparenting window manager on Xvfb, and the X tools they read and drive
  # it with.
  openbox x11-utils xdotool
  # The screen-reader test: a private D-Bus session with the AT-SPI accessibility bus, read by
  # the assistive technologies' own Python library.
  dbus-daemon at-spi2-core python3-pyatspi
)
# The Windows pass of test.sh (scripts/test-windows.sh): MinGW-w64 with POSIX threads, Wine's 64-bit
# loader, and GoogleTest's sources to build it with the cross compiler; for scripts/windows-deps.sh,
# which builds Qt, OpenSSL, libcurl and simdjson for it from Debian's source packages, dpkg-source
# (dpkg-dev, above), Perl (OpenSSL's configuration) and the host's Qt tools (qt6-base-dev-tools);
# NSIS for the Windows installer (its desktop test uses the Xvfb, openbox and X tools above).
packages+=(g++-mingw-w64-x86-64-posix wine64 googletest perl nsis)
# simdjson: the fast reader of server replies in platform/json.
packages+=(libsimdjson-dev)

# Robustness: the Clang sanitizer and fuzzing build (clang 14 with its libFuzzer runtime), and
# strace, with which a doorctl test sees that an export is flushed before it replaces a file.
packages+=(clang-14 libclang-rt-14-dev strace)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
