#!/usr/bin/env bash
# Benchmarks, called by `make bench`: configures build-bench as a Release
# build (-O2) with the benchmarks on, builds them with the program and the fake
# feed service, runs every benchmark binary (median of BENCH_REPETITIONS
# runs), the maximal in-process run (max_run, BENCH_REPETITIONS processes,
# without and with a previous report of 15,000 entries), and the pacing check
# (bench/pacing.py, 20 feeds against the fake feed service on 127.0.0.1),
# and again with every feed going http -> 301 -> https (pacing.py --https),
# then prints the table of figures (bench/figures.py). Raw results stay in
# build-bench/results/.
#
#   BENCH_REPETITIONS   repetitions of each figure (5)
#   BENCH_FILTER        only the benchmarks matching this regex; the maximal
#                       run and the pacing check are then skipped
set -euo pipefail

cd "$(dirname "$0")/.."

BUILD_DIR=build-bench
RESULTS="${BUILD_DIR}/results"
REPS="${BENCH_REPETITIONS:-5}"
FILTER="${BENCH_FILTER:-}"
JOBS="$(nproc 2>/dev/null || echo 2)"

# Release at -O2, the optimization the program ships with (CMake's own
# Release default is -O3).
if ! cmake -S . -B "${BUILD_DIR}" -DTRAWLFEED_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null; then
  echo "bench: configuring failed; Google Benchmark comes from: apt-get install -y libbenchmark-dev" >&2
  exit 1
fi
cmake --build "${BUILD_DIR}" -j"${JOBS}" --target bench trawlfeed fakefeed

rm -rf "${RESULTS}"
mkdir -p "${RESULTS}"

# Every benchmark, as bench/CMakeLists.txt lists them.
mapfile -t BENCHMARKS < "${BUILD_DIR}/bench/benchmarks.txt"
for name in "${BENCHMARKS[@]}"; do
  echo
  echo "== ${name}"
  args=(--benchmark_repetitions="${REPS}" --benchmark_report_aggregates_only=true
        --benchmark_out="${RESULTS}/${name}.json" --benchmark_out_format=json)
  if [ -n "${FILTER}" ]; then
    args+=(--benchmark_filter="${FILTER}")
  fi
  "${BUILD_DIR}/bench/${name}" "${args[@]}"
done

if [ -z "${FILTER}" ]; then
  echo
  echo "== max_run (1,500 cities x 100 searches, 25 items a feed, 15,000 listings)"
  for ((i = 1; i <= REPS; i++)); do
    "${BUILD_DIR}/bench/max_run" | tee -a "${RESULTS}/max_run.txt"
  done
  echo
  echo "== max_run --history 15000 (a previous report of 15,000 entries)"
  for ((i = 1; i <= REPS; i++)); do
    "${BUILD_DIR}/bench/max_run" --history 15000 | tee -a "${RESULTS}/max_run_history.txt"
  done

  echo
  echo "== pacing (the program against the fake feed service, 20 feeds)"
  python3 bench/pacing.py --binary "${BUILD_DIR}/trawlfeed" \
    --fakefeed "${BUILD_DIR}/testing/fakefeed" --feeds 20 --runs "${REPS}" \
    --json "${RESULTS}/pacing.json"

  echo
  echo "== pacing over https (20 feeds, each http -> 301 -> https)"
  python3 bench/pacing.py --binary "${BUILD_DIR}/trawlfeed" \
    --fakefeed "${BUILD_DIR}/testing/fakefeed" --feeds 20 --runs "${REPS}" --https \
    --json "${RESULTS}/pacing_https.json"
fi

echo
python3 bench/figures.py "${RESULTS}"
