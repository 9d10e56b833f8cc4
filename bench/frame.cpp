// Frames of the topic view at 120x40: a short topic (20 floors) and a long one (2,000 floors,
// about 12,000 lines). A frame finishes only the lines it shows, so the long topic should cost
// about what the short one does: the warm case is what the user sees on each key press, the
// page-down case each key that brings new floors on screen, the cold case the first frame of
// a topic just opened (every post wrapped to know where each floor starts).
#include <benchmark/benchmark.h>

#include "app/state.h"
#include "long_topic.h"

namespace {

using quorvan::app::App;
using quorvan::app::View;

App topicOf(int floors) {
  App a;
  a.width = 120;
  a.height = 40;
  a.view = View::topic;
  a.topic.ID = "4242";
  a.topic.Title = "Quorvan 客户端开发讨论：长楼测试";
  a.topic.Author = "alice";
  a.topic.Category = "开发";
  a.topic.Replies = floors - 1;
  a.topic.Views = 100000;
  a.posts = quorvan::bench::longTopicFloors(floors);
  a.sel = floors / 2;
  return a;
}

void BM_TopicFrame(benchmark::State& state) {
  App a = topicOf(static_cast<int>(state.range(0)));
  a.layout();  // fills the cache, as the first frame after opening the topic does
  state.counters["lines"] = static_cast<double>(a.lineCount);
  for (auto _ : state) {
    a.layout();
    benchmark::DoNotOptimize(a.frame());
  }
}
BENCHMARK(BM_TopicFrame)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Paging through the topic: each frame shows rows not shown by the one before (until the
// end, where it starts over at the top).
void BM_TopicFramePageDown(benchmark::State& state) {
  App a = topicOf(static_cast<int>(state.range(0)));
  a.layout();
  for (auto _ : state) {
    if (a.scroll + a.viewportHeight() >= a.lineCount) a.scroll = 0;
    else a.scrollBy(a.viewportHeight());
    a.layout();
    benchmark::DoNotOptimize(a.frame());
  }
}
BENCHMARK(BM_TopicFramePageDown)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The first frame of a newly opened topic (or after a resize): everything is wrapped.
void BM_TopicFrameCold(benchmark::State& state) {
  App a = topicOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    a.postCache = {};
    a.layout();
    benchmark::DoNotOptimize(a.frame());
  }
}
BENCHMARK(BM_TopicFrameCold)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
