#!/usr/bin/env bash
# Finding things, by hand (not part of CI): a local search of 1,000 stored topics of 50 floors,
# the write after an open with the index and without, what the index adds to the store's size,
# and find in a 1,000-floor topic. See bench/search.cpp for what each figure is.
#
#     bash bench/search.sh                      # build build-bench/ (Release), then measure
#     bash bench/search.sh --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#
# Arguments go to the benchmark binary.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$repo/build-bench
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "building $build (Release) ..." >&2
if ! { cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVAN_TESTS=OFF -DQUORVAN_BENCH=ON &&
       cmake --build "$build" -j2 --target bench_search; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "search: the build failed" >&2
  exit 1
fi
exec "$build/bench_search" "$@"
