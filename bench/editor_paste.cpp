// Pasting 20,000 characters into the reply editor: the paste arrives in 64-byte reads and the
// box (with the Markdown preview on) is drawn after each, as on a real terminal. The counters
// give the time per read at the start and at the end of the paste: if a redraw grew with the
// whole text, the end would be far slower than the start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/state.h"
#include "core/utf8text.h"

namespace {

using quorvan::app::App;
using Clock = std::chrono::steady_clock;

// 20,000 characters of mixed Chinese and ASCII: Markdown lines of about 40 characters, or one
// line without a break (the worst case for the input line and the preview's wrapping).
std::string pasteText(bool lines) {
  const std::string words[] = {"支持", " Cookie ", "会话和", "**保护**", "站点，", "见 /topic/42 ", "😀", "。"};
  std::string text;
  std::size_t chars = 0, lineChars = 0, w = 0;
  while (chars < 20000) {
    std::string piece = words[w++ % std::size(words)];
    if (lines && lineChars >= 40) {
      piece = (w % 5 == 0 ? "\n- " : "\n");
      lineChars = 0;
    }
    for (std::size_t i = 0; i < piece.size() && chars < 20000;) {
      const auto r = quorvan::core::decodeRune(piece, i);
      text.append(piece, i, r.len);
      i += r.len;
      ++chars;
      ++lineChars;
    }
  }
  return text;
}

void BM_PasteIntoEditor(benchmark::State& state) {
  const bool lines = state.range(0) != 0;
  const std::string paste = "\x1b[200~" + pasteText(lines) + "\x1b[201~\r";
  App a;
  a.width = 80;
  a.height = 24;
  std::size_t written = 0;
  std::size_t offset = 0;
  std::vector<Clock::time_point> reads;
  a.term.write = [&](std::string_view s) { written += s.size(); };
  a.term.size = [] { return std::pair<int, int>{80, 24}; };
  a.term.readBurst = [&](std::size_t max) -> quorvan::Result<quorvan::term::Input> {
    reads.push_back(Clock::now());
    const std::string bytes = paste.substr(offset, max);
    offset += bytes.size();
    return quorvan::term::Input{bytes, false};
  };
  double startSum = 0, endSum = 0, total = 0;
  std::int64_t runs = 0;
  std::size_t bursts = 0;
  for (auto _ : state) {
    offset = 0;
    reads.clear();
    const auto t0 = Clock::now();
    auto [text, ok] = a.editLines("回复 (Enter 提交 · Esc 取消 · Ctrl+J 换行)", true);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(text);
    if (!ok) state.SkipWithError("the paste did not end in a submit");
    // The time from one read to the next is the handling and the drawing of a burst.
    const std::size_t n = reads.size();
    constexpr std::size_t kWindow = 20;
    auto span = [&](std::size_t from) {
      return std::chrono::duration<double, std::micro>(reads[from + kWindow] - reads[from]).count() / kWindow;
    };
    startSum += span(1);
    endSum += span(n - 1 - kWindow);
    total += std::chrono::duration<double, std::milli>(t1 - t0).count();
    bursts = n;
    ++runs;
  }
  state.counters["bursts"] = static_cast<double>(bursts);
  state.counters["total_ms"] = total / static_cast<double>(runs);
  state.counters["start_us_per_burst"] = startSum / static_cast<double>(runs);
  state.counters["end_us_per_burst"] = endSum / static_cast<double>(runs);
  state.counters["bytes_written"] = static_cast<double>(written) / static_cast<double>(runs);
}
BENCHMARK(BM_PasteIntoEditor)->ArgName("lines")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
