#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) in
# build-fuzz/ and runs each for SECONDS seconds on a fresh copy of its seed
# corpus (fuzz/corpus/NAME/), with its dictionary (fuzz/NAME.dict) when
# there is one. Prints each target's executions and result; fails when any
# target crashed, hung, ran out of memory or broke an invariant. The input
# that did it is saved as build-fuzz/artifacts/NAME-crash-... and can be
# replayed with: build-fuzz/fuzz/fuzz_NAME FILE
#
#   bash tools/fuzz.sh [SECONDS] [NAME...]     (default 60 s, every target)
set -euo pipefail

cd "$(dirname "$0")/.."

SECONDS_EACH="${1:-60}"
shift || true
if ! [[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] || [ "$SECONDS_EACH" -lt 1 ]; then
  echo "usage: tools/fuzz.sh [SECONDS] [NAME...]" >&2
  exit 2
fi

BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
mkdir -p "$BUILD_DIR"
# Absolute: some targets work in a scratch folder of their own.
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
SOURCE_DIR="$(pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"
CLANG_C="${CLANG_C:-clang-14}"
CLANG_CXX="${CLANG_CXX:-clang++-14}"
TARGETS=("$@")

for tool in "$CLANG_C" "$CLANG_CXX"; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool not found: apt-get install -y clang-14 libclang-rt-14-dev" >&2
    exit 1
  fi
done

CC="$CLANG_C" CXX="$CLANG_CXX" cmake -S . -B "$BUILD_DIR" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAWLFEED_FUZZ=ON
cmake --build "$BUILD_DIR" -j"$JOBS" --target fuzz_targets
# Every target, as fuzz/CMakeLists.txt lists them.
if [ ${#TARGETS[@]} -eq 0 ]; then
  mapfile -t TARGETS < "$BUILD_DIR/fuzz/targets.txt"
fi

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

ARTIFACTS="$BUILD_DIR/artifacts"
mkdir -p "$ARTIFACTS"
SUMMARY=()
FAILED=0
for name in "${TARGETS[@]}"; do
  binary="$BUILD_DIR/fuzz/fuzz_$name"
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target $name" >&2
    FAILED=1
    continue
  fi
  corpus="$BUILD_DIR/corpus/$name"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$SOURCE_DIR/fuzz/corpus/$name"/* "$corpus"/
  seeds=$(find "$corpus" -type f | wc -l)
  options=(-max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=2048
           -print_final_stats=1 -use_value_profile=1
           -artifact_prefix="$ARTIFACTS/$name-")
  if [ -f "$SOURCE_DIR/fuzz/$name.dict" ]; then
    options+=(-dict="$SOURCE_DIR/fuzz/$name.dict")
  fi
  log="$BUILD_DIR/fuzz-$name.log"
  echo "=== fuzz_$name: ${SECONDS_EACH} s on $seeds seeds"
  status=0
  "$binary" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  units=$(find "$corpus" -type f | wc -l)
  coverage=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
  if [ "$status" -eq 0 ]; then
    result="no crash"
  else
    FAILED=1
    result="FAILED (status $status)"
    echo "--- fuzz_$name failed; the end of its log ($log):"
    tail -60 "$log"
    ls -1 "$ARTIFACTS" | grep "^$name-" | sed "s|^|    artifact: $ARTIFACTS/|" || true
  fi
  line=$(printf '%-18s %5s s %10s execs %7s/s  cov %5s  corpus %4s -> %-5s  rss %4s MB  %s' \
    "$name" "$SECONDS_EACH" "${execs:-?}" "${rate:-?}" "${coverage:-?}" "$seeds" "$units" \
    "${rss:-?}" "$result")
  echo "$line"
  SUMMARY+=("$line")
done

echo
echo "=== fuzzing summary"
printf '%s\n' "${SUMMARY[@]}"
if [ "$FAILED" -ne 0 ]; then
  echo "fuzz: FAILED" >&2
  exit 1
fi
echo "fuzz: every target ran without a crash"
