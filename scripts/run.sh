#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the program and doorctl (release preset, no tests), and
# starts the program on the user's own settings. doorctl is build/release/tools/doorctl/doorctl.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release ormel-door-opener doorctl
exec build/release/ormel-door-opener "$@"
