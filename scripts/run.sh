#!/usr/bin/env bash
# Installs what is missing, builds quorvan (in build-run/) and runs it with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-run" -DCMAKE_BUILD_TYPE=Release -DQUORVAN_TESTS=OFF -DQUORVAN_BENCH=OFF >/dev/null
cmake --build "$root/build-run" -j"$(nproc)" >/dev/null
exec "$root/build-run/quorvan" "$@"
