#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-test/), runs every test, then runs each fuzz target for a short while (scripts/fuzz.sh;
# QUORVAN_FUZZ_SECONDS per target, 15 by default, 0 to skip).
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds="${QUORVAN_FUZZ_SECONDS:-15}"
# The fuzz targets' compiler comes in the same installation as the rest.
extra=()
[ "$fuzz_seconds" -gt 0 ] && extra=(clang-19 libclang-rt-19-dev)
bash scripts/install-deps.sh "${extra[@]}"
# Line tables are enough for the sanitizers' reports and build faster than full debug info.
cmake -S . -B build-test -DQUORVAN_SANITIZE=ON -DQUORVAN_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 >/dev/null
cmake --build build-test -j"$(nproc)"
# The fuzz targets build meanwhile at the lowest priority: many tests wait on a terminal or the
# loopback site, and the build takes the time they leave.
fuzz_build=""
if [ "$fuzz_seconds" -gt 0 ]; then
  fuzz_log="$(mktemp)"
  nice -n 19 bash scripts/fuzz.sh 0 >"$fuzz_log" 2>&1 &
  fuzz_build=$!
fi
# So are the release build and the Debian package (scripts/package.sh); their check is quick.
package_log="$(mktemp)"
nice -n 19 bash scripts/package.sh >"$package_log" 2>&1 &
package=$!
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
tests=0
ctest --test-dir build-test --output-on-failure -j"$(nproc)" || tests=$?
if ! wait "$package"; then
  cat "$package_log" >&2
  echo "test.sh: the Debian package failed (output above)" >&2
  exit 1
fi
cat "$package_log"
rm -f "$package_log"
if [ -n "$fuzz_build" ]; then
  if ! wait "$fuzz_build"; then
    cat "$fuzz_log" >&2
    echo "test.sh: building the fuzz targets failed (output above)" >&2
    exit 1
  fi
  rm -f "$fuzz_log"
  [ "$tests" -eq 0 ] || exit "$tests"
  bash scripts/fuzz.sh "$fuzz_seconds"
fi
exit "$tests"
