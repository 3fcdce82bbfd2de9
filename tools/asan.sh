#!/usr/bin/env bash
# Every suite under AddressSanitizer and UndefinedBehaviorSanitizer: the
# unit tests, and the end-to-end suites, which then run the sanitized
# program itself. Built with clang in build-asan/ (ASAN_BUILD_DIR to
# change it). Any sanitizer report fails the run.
#
#   bash tools/asan.sh                every suite: unit, e2e_lists,
#                                     e2e_feeds, e2e_report, e2e_faults
#   bash tools/asan.sh -R e2e_report  only the tests ctest selects with -R
set -euo pipefail

cd "$(dirname "$0")/.."

BUILD_DIR="${ASAN_BUILD_DIR:-build-asan}"
JOBS="$(nproc 2>/dev/null || echo 2)"
CLANG_C="${CLANG_C:-clang-14}"
CLANG_CXX="${CLANG_CXX:-clang++-14}"

for tool in "$CLANG_C" "$CLANG_CXX"; do
  if ! command -v "$tool" >/dev/null; then
    echo "asan: $tool not found: apt-get install -y clang-14 libclang-rt-14-dev" >&2
    exit 1
  fi
done

# Stop at the first report, with its stack; leaks count as failures too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

CC="$CLANG_C" CXX="$CLANG_CXX" cmake -S . -B "$BUILD_DIR" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLFEED_SANITIZE=ON
if ! grep -qx 'TRAWLFEED_HAVE_TESTS:INTERNAL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  echo "asan: the suites need GoogleTest: apt-get install -y libgtest-dev googletest" >&2
  exit 1
fi
cmake --build "$BUILD_DIR" -j"$JOBS"

cd "$BUILD_DIR"
ctest --output-on-failure --timeout 900 -j"$JOBS" "$@"
