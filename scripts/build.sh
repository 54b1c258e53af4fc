#!/usr/bin/env bash
# build.sh PRESET [TARGET...]: configures the CMake preset PRESET (CMakePresets.json: dev,
# sanitizer, release) into build/PRESET and builds TARGET (default: everything) with JOBS jobs
# (default: one per core). The configure step prints only warnings and errors.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1; shift
cmake --preset "$preset" --log-level=WARNING >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build --preset "$preset" --parallel "${JOBS:-$(nproc)}" "${targets[@]}"
