// What an answer of at most the body limit (8 MiB) costs the client, in time and in peak
// memory, and how soon a stop key ends its reading:
//
// - JSON floods: 8 MiB of empty objects in a JSON:API document's "included", 8 MiB of empty
//   objects as a bare list, 8 MiB of zeros, each read as the operation that would meet it
//   reads it; then documents just within the reader's budget of values, and the largest
//   real-shaped discussion within it.
// - An ordinary 8 MiB topic page (about 4,000 floors), read, and laid out as the topic view
//   lays it out.
// - Stops: a probe that asks to stop once a given share of the undisturbed read has passed;
//   the figure is the time from that moment to the end of the read. The same for the wrapping
//   of the page's floors for the topic view, which an open makes while its load can be stopped.
//
// Every case runs in a child process of its own that makes its document itself, so that its
// peak resident size (peak_MB, as the kernel counts it for the child) is the client's with
// that answer: the program, the body, and what reading it makes. Times are wall-clock times
// of the read in the child (manual time), the medians of three runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/state.h"
#include "client/client.h"
#include "client/jsonapi.h"
#include "core/context.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvan::client::Answer;

constexpr std::size_t kBodyLimit = 8u << 20;

// ---- documents, each at most the body limit ----

// "[" + item, item, ... + "]" filled up to the body limit.
std::string listOf(const std::string& item, std::string head = "[", const std::string& tail = "]") {
  std::string s = std::move(head);
  s.reserve(kBodyLimit);
  for (bool first = true; s.size() + item.size() + 1 + tail.size() <= kBodyLimit; first = false) {
    if (!first) s += ',';
    s += item;
  }
  return s + tail;
}

// A JSON:API discussion whose relationships name every post and whose "included" holds them all.
std::string discussion(int posts) {
  std::string refs, included;
  for (int i = 1; i <= posts; ++i) {
    const std::string id = std::to_string(i);
    refs += (i > 1 ? "," : "") + std::string(R"({"type":"posts","id":")") + id + "\"}";
    included += R"({"type":"posts","id":")" + id + R"(","attributes":{"content":"<p>第 )" + id +
                R"( 楼</p>","number":)" + id + R"(},"relationships":{"user":{"data":{"type":"users","id":"u)" +
                std::to_string(i % 50) + "\"}}}},";
  }
  for (int u = 0; u < 50; ++u)
    included += R"({"type":"users","id":"u)" + std::to_string(u) + R"(","attributes":{"displayName":"用户"}},)";
  included.pop_back();
  return R"({"data":{"type":"discussions","id":"9","attributes":{"title":"长楼"},"relationships":{"posts":{"data":[)" +
         refs + "]}}},\"included\":[" + included + "]}";
}

// One floor of an ordinary topic page, about 2 KB of markup.
std::string floorHTML(int i) {
  const std::string n = std::to_string(i);
  return "<li class=\"post-item post-entry\" id=\"post-" + n + "\" data-floor=\"" + n +
         "\">\n<div class=\"post-head\"><img class=\"avatar\" src=\"/avatar/" + n +
         ".png\" alt=\"\"><a class=\"post-author\" href=\"/user/" + std::to_string(1000 + i % 97) + "\">用户" + n +
         "</a><span class=\"post-time\" data-performance-time=\"" + std::to_string(1700000000 + i * 60) +
         "\">3 小时前</span><span class=\"post-floor\">#" + n +
         "</span></div>\n<div class=\"post-content\">\n"
         "<p>楼主说的这个问题我之前也遇到过，升级到 Ubuntu 24.04 之后 nginx 的配置文件需要改一下，"
         "具体可以参考 <a href=\"https://example.org/docs/nginx/reverse-proxy\">这篇文章</a>。</p>\n"
         "<blockquote><p>引用 <a href=\"/user/42\">@admin</a> 的回复：</p>"
         "<blockquote>另外记得把 <code>proxy_buffering off</code> 加上，否则 SSE 会卡住。</blockquote></blockquote>\n"
         "<ul><li>内存占用从 2.3GB 降到了 800MB 左右</li><li>CPU 占用基本不变</li><li>详见 <a href=\"/topic/" +
         std::to_string(5000 + i) + "?floor=3\">/topic/" + std::to_string(5000 + i) +
         "?floor=3</a></li></ul>\n<p>效果还是很明显的&nbsp;&#x1F44D;<br><br>有问题可以继续在这里回复，或者私信我。"
         "顺便吐槽一下，Docker Desktop 在 macOS 上真的太吃资源了！见 /topic/123 和（/user/7）。</p>\n"
         "<h3>配置片段</h3>\n<pre><code>location /events {\n  proxy_pass http://127.0.0.1:8080;\n"
         "  proxy_buffering off;\n}</code></pre>\n<p><img src=\"/uploads/" + n + ".jpg\" alt=\"截图\"></p>\n<hr>\n"
         "<p>PS: 这是第 " + n + " 楼的签名档。<span class=\"mention\">@楼主</span> <em>补充</em>一句："
         "<strong>记得备份</strong>，<a href=\"https://example.org/backup?lang=zh&amp;v=2\">备份教程</a>里有详细步骤。"
         "</p>\n</div>\n</li>\n";
}

std::string topicPage() {
  std::string s =
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>基准主题</title></head><body>\n"
      "<h1 class=\"post-content-title\">一个很长的主题</h1>\n<ul class=\"post-list\">\n";
  const std::string end = "</ul></body></html>\n";
  for (int i = 1;; ++i) {
    std::string f = floorHTML(i);
    if (s.size() + f.size() + end.size() > kBodyLimit) break;
    s += f;
  }
  return s + end;
}

// ---- the child's run ----

struct Outcome {
  double readMs = 0;    // the read, from its start (or from the stop, when stopAfter is set) to its end
  double layoutMs = 0;  // the topic view's layout of the floors read, when asked for
  long peakKB = 0;
  char what[160] = {};  // the error, or what was read
};

// A probe that asks to stop once `after` has passed since `start`, noting when it first did.
struct TimedStop {
  Clock::time_point start;
  Clock::duration after{};
  std::shared_ptr<Clock::time_point> askedAt = std::make_shared<Clock::time_point>();
  std::shared_ptr<const quorvan::core::StopProbe> probe() const {
    auto p = std::make_shared<quorvan::core::StopProbe>();
    p->stopRequested = [*this] {
      const Clock::time_point now = Clock::now();
      if (now - start < after) return false;
      if (*askedAt == Clock::time_point{}) *askedAt = now;
      return true;
    };
    return p;
  }
};

// When the stop counts from: the probe's first answer to stop, or, when it was never asked after
// the stop was due, the moment it was due (the key was pressed then; nothing looked).
Clock::time_point stopFrom(const TimedStop& stop, Clock::time_point start) {
  return *stop.askedAt != Clock::time_point{} ? *stop.askedAt : start + stop.after;
}

enum class Reader { topicList, topicPage, apiDiscussion };

struct Case {
  std::function<std::string()> make;
  Reader reader;
  bool layout = false;    // lay the floors out as the topic view does
  double stopShare = -1;  // stop after this share of the undisturbed read's time; negative: no stop
  double undisturbedMs = 0;
  // The stop comes while the floors read are wrapped for the view (as an open does before its
  // load ends), after this share of the undisturbed wrapping's time; the read is not stopped.
  bool stopWrapping = false;
};

void fill(char (&out)[160], const std::string& s) {
  std::strncpy(out, s.c_str(), sizeof out - 1);
}

Outcome runRead(const Case& c) {
  Outcome o;
  const std::string body = c.make();
  TimedStop stop{Clock::now(), std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double, std::milli>(c.stopShare * c.undisturbedMs))};
  const quorvan::Context ctx = c.stopShare < 0 || c.stopWrapping
                                   ? quorvan::Context::background()
                                   : quorvan::Context::background().withStopProbe(stop.probe());
  Answer answer{body, "application/json", ""};
  if (c.reader == Reader::topicPage && body.starts_with('<')) answer.contentType = "text/html; charset=utf-8";
  answer.budget.ctx = &ctx;
  answer.budget.time = std::chrono::milliseconds(1000);
  std::vector<quorvan::core::Post> posts;
  const Clock::time_point start = Clock::now();
  stop.start = start;
  std::string what;
  switch (c.reader) {
    case Reader::topicList: {
      auto r = quorvan::client::readTopicsAnswer(answer);
      what = r ? std::to_string(r->size()) + " topics" : r.error().message;
      break;
    }
    case Reader::topicPage: {
      auto r = quorvan::client::readTopicAnswer("7", answer);
      what = r ? std::to_string(r->posts.size()) + " floors" : r.error().message;
      if (r) posts = std::move(r->posts);
      break;
    }
    case Reader::apiDiscussion: {
      auto r = quorvan::client::parseDiscussionDoc(body, &ctx);
      what = r ? std::to_string(r->posts.size()) + " floors" : r.error().message;
      if (r) posts = std::move(r->posts);
      break;
    }
  }
  const Clock::time_point end = Clock::now();
  o.readMs = std::chrono::duration<double, std::milli>(end - start).count();
  if (c.stopWrapping) {
    quorvan::app::App a;
    a.width = 120;
    a.height = 40;
    const Clock::time_point t0 = Clock::now();
    stop.start = t0;
    const quorvan::Context wrapping = quorvan::Context::background().withStopProbe(stop.probe());
    const auto wrapped = a.wrapAhead(posts, c.stopShare < 0 ? quorvan::Context::background() : wrapping);
    const Clock::time_point done = Clock::now();
    const Clock::time_point from = c.stopShare < 0 ? t0 : stopFrom(stop, t0);
    o.readMs = std::chrono::duration<double, std::milli>(done - from).count();
    what = wrapped ? std::to_string(wrapped->entries.size()) + " floors wrapped" : "stopped";
  } else if (c.stopShare >= 0) {
    o.readMs = std::chrono::duration<double, std::milli>(end - stopFrom(stop, start)).count();
  }
  if (c.stopShare >= 0 && *stop.askedAt == Clock::time_point{}) what += " (the probe was never asked after the stop)";
  if (c.layout && !posts.empty()) {
    quorvan::app::App a;
    a.width = 120;
    a.height = 40;
    a.view = quorvan::app::View::topic;
    a.topic.ID = "7";
    const Clock::time_point t0 = Clock::now();
    a.setPosts(std::move(posts));
    a.layout();
    o.layoutMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(a.frame());
  }
  fill(o.what, what);
  return o;
}

// Runs the case in a child and gives its outcome with the child's peak resident size.
Outcome inChild(const Case& c) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Outcome o = runRead(c);
    [[maybe_unused]] const ssize_t n = write(fds[1], &o, sizeof o);
    _exit(0);
  }
  close(fds[1]);
  Outcome o;
  if (read(fds[0], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) fill(o.what, "the child died");
  close(fds[0]);
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  o.peakKB = use.ru_maxrss;
  return o;
}

void measure(benchmark::State& state, Case c) {
  if (c.stopShare >= 0) {
    Case undisturbed = c;
    undisturbed.stopShare = -1;
    c.undisturbedMs = inChild(undisturbed).readMs;
  }
  long peak = 0;
  double layout = 0;
  std::string what;
  for (auto _ : state) {
    const Outcome o = inChild(c);
    state.SetIterationTime(o.readMs / 1000);
    peak = std::max(peak, o.peakKB);
    layout = std::max(layout, o.layoutMs);
    what = o.what;
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
  if (c.layout) state.counters["layout_ms"] = layout;
  if (c.stopShare >= 0) state.counters["undisturbed_ms"] = c.undisturbedMs;
  state.SetLabel(what);
}

std::string includedFlood() { return listOf("{}", R"({"data":[],"included":[)", "]}"); }
std::string objectFlood() { return listOf("{}"); }
std::string zeroFlood() { return listOf("0"); }

// Just within the budget of 250,000 values: the same shapes, each value counted (keys too).
std::string includedWithin() {
  std::string s = R"({"data":[],"included":[)";
  for (int i = 0; i < 249'990; ++i) s += i ? ",{}" : "{}";
  return s + "]}";
}
std::string objectsWithin() {
  std::string s = "[";
  for (int i = 0; i < 249'990; ++i) s += i ? ",{}" : "{}";
  return s + "]";
}
std::string postsWithin() {
  std::string s = R"({"topic":{},"posts":[)";
  for (int i = 0; i < 249'990; ++i) s += i ? ",{}" : "{}";
  return s + "]}";
}
std::string membersWithin() {
  // One object of 124,990 members with short keys: the library's costliest value per byte.
  std::string s = "[{";
  for (int i = 0; i < 124'990; ++i) s += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  return s + "}]";
}

#define FLOOD_CASE(name, ...)                                                               \
  void name(benchmark::State& state) { measure(state, Case{__VA_ARGS__}); }                \
  BENCHMARK(name)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond)

FLOOD_CASE(BM_IncludedFloodAsDiscussion, includedFlood, Reader::apiDiscussion);
FLOOD_CASE(BM_ObjectFloodAsTopicList, objectFlood, Reader::topicList);
FLOOD_CASE(BM_ObjectFloodAsTopic, objectFlood, Reader::topicPage);
FLOOD_CASE(BM_ZeroFloodAsTopicList, zeroFlood, Reader::topicList);
FLOOD_CASE(BM_IncludedWithinBudgetAsDiscussion, includedWithin, Reader::apiDiscussion);
FLOOD_CASE(BM_ObjectsWithinBudgetAsTopicList, objectsWithin, Reader::topicList);
FLOOD_CASE(BM_MembersWithinBudgetAsTopicList, membersWithin, Reader::topicList);
FLOOD_CASE(BM_PostsWithinBudgetAsTopic, postsWithin, Reader::topicPage, true);
FLOOD_CASE(BM_Discussion9000PostsAsDiscussion, [] { return discussion(9000); }, Reader::apiDiscussion, true);
FLOOD_CASE(BM_Discussion40000PostsAsDiscussion, [] { return discussion(40000); }, Reader::apiDiscussion, true);
FLOOD_CASE(BM_Ordinary8MiBTopicPage, topicPage, Reader::topicPage, true);

// Stops at a quarter, half and three quarters of the undisturbed read: the time the stop
// takes to end it.
FLOOD_CASE(BM_StopOrdinary8MiBTopicPageAtQuarter, topicPage, Reader::topicPage, false, 0.25);
FLOOD_CASE(BM_StopOrdinary8MiBTopicPageAtHalf, topicPage, Reader::topicPage, false, 0.5);
FLOOD_CASE(BM_StopOrdinary8MiBTopicPageAtThreeQuarters, topicPage, Reader::topicPage, false, 0.75);
FLOOD_CASE(BM_StopDiscussion9000PostsAtHalf, [] { return discussion(9000); }, Reader::apiDiscussion, false, 0.5);
FLOOD_CASE(BM_StopIncludedWithinBudgetAtHalf, includedWithin, Reader::apiDiscussion, false, 0.5);

// The floors of the ordinary page wrapped for the view, undisturbed and stopped halfway.
FLOOD_CASE(BM_WrapOrdinary8MiBTopicPage, topicPage, Reader::topicPage, false, -1, 0, true);
FLOOD_CASE(BM_StopWrappingOrdinary8MiBTopicPageAtHalf, topicPage, Reader::topicPage, false, 0.5, 0, true);

}  // namespace

BENCHMARK_MAIN();
