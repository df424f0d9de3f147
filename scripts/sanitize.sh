#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $ASAN_BUILD_DIR), the preset "sanitize" of CMakePresets.json,
# and runs the whole test suite there.
# Any sanitizer report fails the test that made it, and so this script.
#
# Leaks: LeakSanitizer stays on, with scripts/lsan.supp naming the few
# libraries below us (fontconfig, the Qt platform plugin's font database, the
# ODBC driver manager and FreeTDS) whose one-off allocations live until exit.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
start=$(date +%s)

bash scripts/install-deps.sh
cmake --preset sanitize -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}"
built=$(date +%s)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export LSAN_OPTIONS=suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$BUILD_DIR"
set +e
ctest --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 1200
rc=$?
set -e
end=$(date +%s)
echo "sanitizer run: build $((built - start)) s, tests $((end - built)) s, total $((end - start)) s"
exit $rc
