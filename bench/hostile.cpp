// Costs of hostile answers: a JSON:API discussion of 40,000 posts with 40,000 included posts
// (about 3.6 MB), the same as rendered HTML only (and a stock server's twenty of them), eight
// megabytes of "[" (refused by the nesting limit), the JSON-answer test on an 8 MiB HTML page,
// and a frame whose status was set from a 9 MiB error body.
#include <benchmark/benchmark.h>

#include <string>

#include "app/state.h"
#include "client/client.h"
#include "client/jsonapi.h"
#include "core/json_text.h"

namespace {

// attribute: "content" (the source, as the site's own front end gets it) or "contentHtml" (the
// rendered body alone, as a stock server sends it to a reader who may not edit the post).
std::string discussion(int posts, const char* attribute = "content") {
  std::string refs, included;
  for (int i = 1; i <= posts; ++i) {
    const std::string id = std::to_string(i);
    refs += (i > 1 ? "," : "") + std::string(R"({"type":"posts","id":")") + id + "\"}";
    included += R"({"type":"posts","id":")" + id + R"(","attributes":{")" + attribute + R"(":"<p>第 )" + id +
                R"( 楼</p>","number":)" + id + R"(},"relationships":{"user":{"data":{"type":"users","id":"u)" +
                std::to_string(i % 50) + "\"}}}},";
  }
  for (int u = 0; u < 50; ++u)
    included += R"({"type":"users","id":"u)" + std::to_string(u) + R"(","attributes":{"displayName":"用户"}},)";
  included.pop_back();
  return R"({"data":{"type":"discussions","id":"9","attributes":{"title":"长楼"},"relationships":{"posts":{"data":[)" +
         refs + "]}}},\"included\":[" + included + "]}";
}

void BM_DiscussionOf40000Posts(benchmark::State& state) {
  const std::string doc = discussion(40000);
  state.counters["MB"] = static_cast<double>(doc.size()) / 1e6;
  for (auto _ : state) {
    auto page = quorvan::client::parseDiscussionDoc(doc);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_DiscussionOf40000Posts)->Unit(benchmark::kMillisecond);

// The same posts as rendered HTML only: each body read as a topic page's post body is.
void BM_DiscussionOfHTMLPosts(benchmark::State& state) {
  const std::string doc = discussion(static_cast<int>(state.range(0)), "contentHtml");
  for (auto _ : state) {
    auto page = quorvan::client::parseDiscussionDoc(doc, nullptr, std::chrono::seconds(1));
    benchmark::DoNotOptimize(page);
  }
  state.counters["posts/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DiscussionOfHTMLPosts)->Arg(20)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_EightMegabytesOfBrackets(benchmark::State& state) {
  const std::string body(8 << 20, '[');
  for (auto _ : state) {
    auto r = quorvan::client::readTopicsAnswer(quorvan::client::Answer{body, "application/json", ""});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_EightMegabytesOfBrackets)->Unit(benchmark::kMillisecond);

void BM_JSONAnswerTestOnAnHTMLPage(benchmark::State& state) {
  std::string page = "<!doctype html><html><body>";
  while (page.size() < (8u << 20)) page += "<p>一段文字 [1] {x}</p>\n";
  for (auto _ : state) benchmark::DoNotOptimize(quorvan::client::isJSONAnswer({page, "text/html", ""}));
}
BENCHMARK(BM_JSONAnswerTestOnAnHTMLPage)->Unit(benchmark::kMicrosecond);

void BM_FrameAfterAHugeErrorStatus(benchmark::State& state) {
  quorvan::app::App a;
  a.width = 120;
  a.height = 40;
  a.setStatus("加载失败: HTTP 500: " + std::string(9 << 20, 'x'));
  for (auto _ : state) {
    a.layout();
    benchmark::DoNotOptimize(a.frame());
  }
}
BENCHMARK(BM_FrameAfterAHugeErrorStatus)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
