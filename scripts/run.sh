#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds, and starts the program on the user's own settings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -x build/release/ormel-door-opener ]; then
  exec build/release/ormel-door-opener "$@"
else
  exec build/release/tools/doorctl/doorctl --help
fi
