#!/usr/bin/env bash
# Opening a long topic, by hand (not part of CI), over HTTP and over HTTPS: a freshly started
# quorvan's time from spawn to the first list frame against `w3m -dump` of the same list page;
# the time from the key "o" to the frame of an opened 1,000-floor topic against `lynx -dump` and
# `w3m -dump` of the same page as whole processes, and the same open again in the warm process;
# quorvan's peak and resident memory against w3m's peak; the start-up of `quorvan -demo` against
# `w3m -dump` of a 1 KB file; and the topic view's warm frame time at 2,000 floors over 20
# (bench_frame). The pages are served by Debian's nginx (HTTP/1.1, and HTTP/2 over TLS), or by
# Python's own server where nginx is missing; a certificate authority made for the run signs the
# server's certificate and is given to every program through SSL_CERT_FILE (the system's trust
# store is not touched). The measuring is done by bench/open_topic.py, which prints the medians,
# the ranges and the ratios, and the machine's load at the start and the end.
#
#     bash bench/open_topic.sh                    # build build-bench/ (Release), then measure
#     QUORVAN_BIN=/path/to/quorvan bash bench/open_topic.sh   # measure a binary built elsewhere
#     bash bench/open_topic.sh --runs 15 --protocols https --json after.json
#
# Options go to open_topic.py (see `python3 bench/open_topic.py --help`): --runs N (default 9),
# --protocols http,https (default both), --server auto|nginx|python, --no-gzip, --timeout SEC
# (default 10), --floors N, --json FILE, --keep-temp. With QUORVAN_BIN the frame benchmark is the
# bench_frame beside that binary, or QUORVAN_BENCH_FRAME, and libcurl's floor bench_curl_floor
# beside it, or QUORVAN_BENCH_CURL_FLOOR. lynx, w3m, nginx and openssl are
# installed with apt-get when missing (as root, or through sudo); they are tools of this
# benchmark only, not of the build or the tests.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

missing=()
for tool in lynx:lynx w3m:w3m nginx:nginx-light openssl:openssl; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "open_topic: ${missing[*]} missing; install them as root" >&2; exit 1; }
    sudo=(sudo)
  fi
  install=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}")
  echo "installing ${missing[*]} ..." >&2
  # A machine whose package lists are missing or stale needs one update first.
  "${install[@]}" >/dev/null || { "${sudo[@]}" apt-get update -qq && "${install[@]}" >/dev/null; }
fi

if [ -n "${QUORVAN_BIN:-}" ]; then
  bin=$QUORVAN_BIN
  [ -x "$bin" ] || { echo "open_topic: QUORVAN_BIN=$bin is not an executable" >&2; exit 1; }
  frame=${QUORVAN_BENCH_FRAME:-$(dirname "$bin")/bench_frame}
  floor=${QUORVAN_BENCH_CURL_FLOOR:-$(dirname "$bin")/bench_curl_floor}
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
  # The frame ratio and libcurl's floor are optional: a failed build only leaves them out.
  cmake --build "$build" -j2 --target bench_frame >"$log" 2>&1 || echo "open_topic: bench_frame did not build; no frame ratio" >&2
  cmake --build "$build" -j2 --target bench_curl_floor >"$log" 2>&1 || echo "open_topic: bench_curl_floor did not build; no floor" >&2
  rm -f "$log"
  trap - EXIT
  bin=$build/quorvan
  frame=${QUORVAN_BENCH_FRAME:-$build/bench_frame}
  floor=${QUORVAN_BENCH_CURL_FLOOR:-$build/bench_curl_floor}
fi

args=(--bin "$bin")
[ -x "$frame" ] && args+=(--bench-frame "$frame")
[ -x "$floor" ] && args+=(--curl-floor "$floor")
# exec: Ctrl-C and kill reach the measuring process, which cleans up after itself.
exec python3 "$repo/bench/open_topic.py" "${args[@]}" "$@"
