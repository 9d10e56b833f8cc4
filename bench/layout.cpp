// Layout cost on a long forum post: mostly Chinese with English words, links, numbers and
// emoji, 2,000 characters, laid out at 120 columns. Figures are time per character.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "term/layout.h"

namespace {

using quorvan::term::cellWidth;
using quorvan::term::clipRunes;
using quorvan::core::decodeRune;
using quorvan::term::wrapCells;

constexpr int kWidth = 120;
constexpr std::size_t kChars = 2000;

std::size_t countRunes(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeRune(s, i).len) ++n;
  return n;
}

// Cycles through typical fragments until the post holds kChars code points.
std::string makePost() {
  const std::vector<std::string> pieces = {
      "楼主说的这个问题我之前也遇到过，",
      "升级到 Ubuntu 24.04 之后 ",
      "nginx 的配置文件需要改一下，",
      "具体可以参考 https://example.org/docs/nginx/reverse-proxy 这篇文章。",
      "另外记得把 proxy_buffering off 加上，否则 SSE 会卡住 😂 ",
      "我这边测试了三天，内存占用从 2.3GB 降到了 800MB 左右，",
      "效果还是很明显的👍️。\n",
      "有问题可以继续在这里回复，或者私信我 @admin 。",
      "PS: 顺便吐槽一下，Docker Desktop 在 macOS 上真的太吃资源了！",
      "\n\n",
  };
  std::string post;
  std::size_t n = 0;
  for (std::size_t k = 0; n < kChars; ++k) {
    const std::string& p = pieces[k % pieces.size()];
    for (std::size_t i = 0; i < p.size() && n < kChars;) {
      std::size_t len = decodeRune(p, i).len;
      post.append(p, i, len);
      i += len;
      ++n;
    }
  }
  return post;
}

void setPerChar(benchmark::State& state, std::size_t chars) {
  // Seconds per character, printed with an SI prefix ("2.1n" is 2.1 ns).
  state.counters["per_char"] = benchmark::Counter(
      static_cast<double>(chars), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CellWidth(benchmark::State& state) {
  const std::string post = makePost();
  for (auto _ : state) benchmark::DoNotOptimize(cellWidth(post));
  setPerChar(state, countRunes(post));
}
BENCHMARK(BM_CellWidth);

// The screen case: every wrapped line, coloured, clipped to the width once per frame.
void BM_ClipRunesLines(benchmark::State& state) {
  std::vector<std::string> lines;
  for (const std::string& l : wrapCells(makePost(), kWidth - 2)) lines.push_back("\x1b[90m  " + l + "\x1b[0m");
  std::size_t chars = 0;
  for (const auto& l : lines) chars += countRunes(quorvan::term::stripANSI(l));
  for (auto _ : state) {
    for (const auto& l : lines) benchmark::DoNotOptimize(clipRunes(l, kWidth));
  }
  setPerChar(state, chars);
}
BENCHMARK(BM_ClipRunesLines);

// The cutting case: the whole post as one line, measured and cut to 120 cells.
void BM_ClipRunesWhole(benchmark::State& state) {
  const std::string post = makePost();
  for (auto _ : state) benchmark::DoNotOptimize(clipRunes(post, kWidth));
  setPerChar(state, countRunes(post));
}
BENCHMARK(BM_ClipRunesWhole);

void BM_WrapCells(benchmark::State& state) {
  const std::string post = makePost();
  for (auto _ : state) benchmark::DoNotOptimize(wrapCells(post, kWidth));
  setPerChar(state, countRunes(post));
}
BENCHMARK(BM_WrapCells);

}  // namespace

BENCHMARK_MAIN();
