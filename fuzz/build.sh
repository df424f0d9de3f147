#!/usr/bin/env bash
# Installs clang (Debian's clang-14 with its runtime libraries, which hold
# libFuzzer) when missing and builds the fuzzing targets into fuzz/build
# (the preset "fuzz" of CMakePresets.json).
# This build is separate from the project's: the normal build needs no clang.
set -euo pipefail
cd "$(dirname "$0")/.."
# The project's own packages (Qt and the rest) and clang.
bash scripts/install-deps.sh clang-14 libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${JOBS:-$(nproc)}"
