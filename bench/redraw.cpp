// Bytes written per key at 120x40 against a whole frame (what Ctrl+L or a first frame writes):
// a selection move in a 41-topic list (j), a scroll of a long topic (d) and a wheel step in it.
// The time is that of the key's frame: layout, comparison with the last frame, the bytes.
// Counters: bytes (per key, on average over the keys timed) and share (of the whole frame).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "app/state.h"
#include "long_topic.h"

namespace {

using quorvan::app::App;
using quorvan::app::View;

struct Sink {
  std::size_t bytes = 0;
};

App sized(Sink& sink) {
  App a;
  a.width = 120;
  a.height = 40;
  a.windowWidth = 120;
  a.windowHeight = 40;
  a.term.write = [&sink](std::string_view s) { sink.bytes += s.size(); };
  return a;
}

void listOf(App& a, int n) {
  for (int i = 0; i < n; ++i) {
    quorvan::core::Topic t;
    t.ID = std::to_string(1000 + i);
    t.Title = "Quorvan 客户端开发讨论第 " + std::to_string(i) + " 帖：终端里读论坛";
    t.Author = "user" + std::to_string(i % 13);
    t.Category = i % 3 ? "开发" : "问与答";
    t.Replies = i * 7 % 120;
    t.UpdatedAt.sec = quorvan::bench::nowSeconds() - i * 1800;
    t.UpdatedAt.set = true;
    a.topics.push_back(std::move(t));
  }
  a.view = View::topics;
}

void topicOf(App& a, int floors) {
  a.view = View::topic;
  a.topic.ID = "4242";
  a.topic.Title = "Quorvan 客户端开发讨论：长楼测试";
  a.topic.Category = "开发";
  a.topic.Replies = floors - 1;
  a.setPosts(quorvan::bench::longTopicFloors(floors));
  a.sel = 0;
}

// The keys in turn, each followed by its frame; the counters against a whole frame.
void perKey(benchmark::State& state, App& a, Sink& sink, std::string_view key, std::string_view back) {
  const quorvan::Context ctx = quorvan::Context::background();
  a.render();
  a.redrawAll();
  sink.bytes = 0;
  a.render();
  const double whole = static_cast<double>(sink.bytes);
  std::size_t keys = 0;
  sink.bytes = 0;
  int steps = 0;
  for (auto _ : state) {
    // Forward through the view, then back, so that every key moves something.
    a.handleInput(ctx, steps < 8 ? key : back);
    steps = (steps + 1) % 16;
    a.render();
    ++keys;
  }
  const double perKeyBytes = static_cast<double>(sink.bytes) / static_cast<double>(keys);
  state.counters["bytes"] = perKeyBytes;
  state.counters["whole"] = whole;
  state.counters["share"] = perKeyBytes / whole;
}

void BM_ListSelectionMove(benchmark::State& state) {
  Sink sink;
  App a = sized(sink);
  listOf(a, 41);
  perKey(state, a, sink, "j", "k");
}
BENCHMARK(BM_ListSelectionMove)->Unit(benchmark::kMicrosecond);

void BM_TopicScroll(benchmark::State& state) {
  Sink sink;
  App a = sized(sink);
  topicOf(a, 1000);
  perKey(state, a, sink, "d", "u");
}
BENCHMARK(BM_TopicScroll)->Unit(benchmark::kMicrosecond);

void BM_TopicWheel(benchmark::State& state) {
  Sink sink;
  App a = sized(sink);
  topicOf(a, 1000);
  perKey(state, a, sink, "\x1b[<65;60;20M", "\x1b[<64;60;20M");
}
BENCHMARK(BM_TopicWheel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
