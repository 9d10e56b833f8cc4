#!/usr/bin/env bash
# Opening a long topic, by hand (not part of CI): the time from the key "o" to the frame of an
# opened 1,000-floor topic in a freshly started quorvan, against `lynx -dump` and `w3m -dump`
# of the same page as whole processes; quorvan's peak RSS against w3m's; the start-up of
# `quorvan -demo` to its first frame against `w3m -dump` of a 1 KB file; and the topic view's
# warm frame time at 2,000 floors over 20 (bench_frame). The measuring is done by
# bench/open_topic.py, which prints the medians and the ratios.
#
#     bash bench/open_topic.sh                    # build build-bench/ (Release), then measure
#     QUORVAN_BIN=/path/to/quorvan bash bench/open_topic.sh   # measure a binary built elsewhere
#     bash bench/open_topic.sh --runs 15 --no-gzip --json before.json
#
# Options go to open_topic.py (see `python3 bench/open_topic.py --help`): --runs N (default 9),
# --no-gzip, --timeout SEC (default 10), --floors N, --json FILE, --keep-temp. With QUORVAN_BIN
# the frame benchmark is the bench_frame beside that binary, or QUORVAN_BENCH_FRAME.
# lynx and w3m are installed with apt-get when missing (as root, or through sudo).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if ! command -v lynx >/dev/null || ! command -v w3m >/dev/null; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "open_topic: lynx and w3m are missing; install them as root" >&2; exit 1; }
    sudo=(sudo)
  fi
  install=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends lynx w3m)
  echo "installing lynx and w3m ..." >&2
  # A machine whose package lists are missing or stale needs one update first.
  "${install[@]}" >/dev/null || { "${sudo[@]}" apt-get update -qq && "${install[@]}" >/dev/null; }
fi

if [ -n "${QUORVAN_BIN:-}" ]; then
  bin=$QUORVAN_BIN
  [ -x "$bin" ] || { echo "open_topic: QUORVAN_BIN=$bin is not an executable" >&2; exit 1; }
  frame=${QUORVAN_BENCH_FRAME:-$(dirname "$bin")/bench_frame}
else
  build=$repo/build-bench
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  echo "building $build (Release) ..." >&2
  if ! { cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVAN_TESTS=OFF -DQUORVAN_BENCH=ON &&
         cmake --build "$build" -j2 --target quorvan; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "open_topic: the build failed" >&2
    exit 1
  fi
  # The frame ratio is optional: a failed bench_frame build only leaves it out.
  cmake --build "$build" -j2 --target bench_frame >"$log" 2>&1 || echo "open_topic: bench_frame did not build; no frame ratio" >&2
  rm -f "$log"
  trap - EXIT
  bin=$build/quorvan
  frame=${QUORVAN_BENCH_FRAME:-$build/bench_frame}
fi

args=(--bin "$bin")
[ -x "$frame" ] && args+=(--bench-frame "$frame")
# exec: Ctrl-C and kill reach the measuring process, which cleans up after itself.
exec python3 "$repo/bench/open_topic.py" "${args[@]}" "$@"
