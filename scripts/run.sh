#!/usr/bin/env bash
# Installs what is missing, builds quorvan (in build-run/) and runs it with the given arguments.
# The build is quiet; its output is shown only when it fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# The build is silent, so say why nothing happens for a while: the first build takes about a
# minute, a rebuild after changes some seconds; an up-to-date build says nothing. The stamp
# marks the last successful build.
stamp="$root/build-run/.run-built"
[ -e "$stamp" ] || stamp="$root/build-run/quorvan"
if [ ! -x "$root/build-run/quorvan" ]; then
  echo "building quorvan (first run, about a minute)…" >&2
elif [ -n "$(find "$root/src" "$root/CMakeLists.txt" "$root/cmake" -newer "$stamp" -print -quit)" ]; then
  echo "building quorvan (sources changed)…" >&2
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$root/build-run" -DCMAKE_BUILD_TYPE=Release -DQUORVAN_TESTS=OFF -DQUORVAN_BENCH=OFF &&
       cmake --build "$root/build-run" -j"$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build failed (output above)" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
touch "$root/build-run/.run-built"
exec "$root/build-run/quorvan" "$@"
