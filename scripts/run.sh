#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the program alone (release preset, no tests or tools), and
# starts it on the user's own settings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release ormel-door-opener
exec build/release/ormel-door-opener "$@"
