#!/usr/bin/env bash
# Configures and builds the project into build/ (or $BUILD_DIR) with the
# preset "default" (CMakePresets.json); BUILD_TYPE replaces its build type.
# BUILD_TARGETS names the targets to build (blank-separated); without it,
# everything.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake --preset default -B "$BUILD_DIR" ${BUILD_TYPE:+-DCMAKE_BUILD_TYPE=$BUILD_TYPE} "$@" >/dev/null
TARGETS=()
for t in ${BUILD_TARGETS:-}; do TARGETS+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${TARGETS[@]}"
