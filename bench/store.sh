#!/usr/bin/env bash
# The local store's benchmark, by hand (not part of CI): writing and reading back the generated
# 1,000-floor topic, a reopen from the store to the first frame against `lynx -dump` of the
# same page, the write against the page reader, and the file's size for 1,000 topics of 50
# floors. See bench/store.cpp for what each figure is.
#
#     bash bench/store.sh                      # build build-bench/ (Release), then measure
#     bash bench/store.sh --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#
# Arguments go to the benchmark binary. lynx is installed with apt-get when missing (as root,
# or through sudo); without it the lynx peer is skipped.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if ! command -v lynx >/dev/null; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo=(sudo)
  install=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends lynx)
  echo "installing lynx ..." >&2
  "${install[@]}" >/dev/null 2>&1 || { "${sudo[@]}" apt-get update -qq && "${install[@]}" >/dev/null; } ||
    echo "store: lynx could not be installed; its peer figure is skipped" >&2
fi

build=$repo/build-bench
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "building $build (Release) ..." >&2
if ! { cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVAN_TESTS=OFF -DQUORVAN_BENCH=ON &&
       cmake --build "$build" -j2 --target bench_store; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "store: the build failed" >&2
  exit 1
fi
exec "$build/bench_store" "$@"
