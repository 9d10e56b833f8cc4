#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang-19, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, then runs each target for a while.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# Targets: page_readers json_decoders cookies_urls layout markup_bounds pictures (all by
# default), as many at a time as there are processors; 60 seconds each by default, 0 to build
# them and run none. Each run starts from the corpus it left last time in
# build-fuzz/corpus/<target>, seeded from fuzz/seeds/<target> and, for the page readers, the
# layout and the markup check, the pages of tests/fixtures; fuzz/<target>.dict, when present,
# gives libFuzzer the tokens of the target's input. An input that makes a target fail is copied
# to fuzz/crashes/<target>/, which the unit tests replay: commit it with the fix. Inputs are kept
# at libFuzzer's default length (the largest seed, at least 4 KiB).
set -euo pipefail
cd "$(dirname "$0")/.."

secs="${1:-60}"
[ "$#" -gt 0 ] && shift
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(page_readers json_decoders cookies_urls layout markup_bounds pictures)
jobs="$(nproc)"

# clang-19 and its sanitizer runtimes (libFuzzer among them), from the distribution.
bash scripts/install-deps.sh clang-19 libclang-rt-19-dev

# Optimised lightly: the build is part of every CI run, and coverage feedback needs no -O2.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-19 -DQUORVAN_FUZZ=ON -DQUORVAN_SANITIZE=ON \
  -DQUORVAN_TESTS=OFF -DQUORVAN_BENCH=OFF -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" >/dev/null
cmake --build build-fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}"
[ "$secs" -gt 0 ] || exit 0

# A seed per file; the first byte of a page chooses the reader, of a text the width.
seed() {
  local target="$1" corpus="$2" f i step=1
  cp -f fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true
  case "$target" in
    markup_bounds)
      while IFS= read -r -d '' f; do cp -f "$f" "$corpus/fixture-$(basename "$f")"; done \
        < <(find tests/fixtures -name '*.html' -print0)
      ;;
    page_readers | layout)
      [ "$target" = layout ] && step=11
      while IFS= read -r -d '' f; do
        for i in 0 1 2 3 4 5 6 7 8 9 10 11; do
          { printf "\\$(printf '%03o' $((i * step)))"; cat "$f"; } >"$corpus/fixture-$i-$(basename "$f")"
        done
      done < <(find tests/fixtures -name '*.html' -print0)
      ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"
for s in /usr/lib/llvm-19/bin/llvm-symbolizer /usr/bin/llvm-symbolizer; do
  if [ -x "$s" ]; then export ASAN_SYMBOLIZER_PATH="$s"; break; fi
done
# One target's run; its line of the summary goes to build-fuzz/<target>.result, and a failure
# leaves the input in fuzz/crashes/<target>/ and the end of its log on standard error.
run_target() {
  local t="$1" corpus="build-fuzz/corpus/$1" artifacts="build-fuzz/artifacts/$1" log="build-fuzz/$1.log"
  local result dict=() execs
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts" "fuzz/crashes/$t"
  [ -n "$(ls -A "$corpus")" ] || seed "$t" "$corpus"
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")  # tokens of its input language
  if "build-fuzz/fuzz_$t" "$corpus" "${dict[@]}" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1; then
    result="ok"
  else
    result="FAILED"
    for a in "$artifacts"/*; do
      [ -f "$a" ] && cp -f "$a" "fuzz/crashes/$t/" && echo "fuzz: $t failed on $a (copied to fuzz/crashes/$t/)" >&2
    done
    tail -n 40 "$log" >&2
  fi
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  printf '%-14s %-6s %10s runs  %6s corpus files\n' "$t" "$result" "${execs:-?}" "$(ls "$corpus" | wc -l)" \
    >"build-fuzz/$t.result"
}

# As many targets at a time as there are processors.
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$t" &
done
wait
status=0
for t in "${targets[@]}"; do
  line="$(cat "build-fuzz/$t.result" 2>/dev/null || echo "$t FAILED (no result)")"
  echo "fuzz: $line"
  case "$line" in *FAILED*) status=1 ;; esac
done
exit "$status"
