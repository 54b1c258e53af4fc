#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds, and starts the program on the user's own settings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/release/ormel-door-opener "$@"
