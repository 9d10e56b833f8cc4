// Finding things, on the store's own and on the front end's part:
//   BM_LocalSearch/<word>   a search of a store of 1,000 topics of 50 floors (the size of
//                           BM_StoreSize in bench/store.cpp, with Chinese text and some Latin
//                           words): words of three characters or more through the index, and
//                           words of one or two through the rows;
//   BM_WriteTopic/<index>   the write after an open: a 50-floor topic not in the store yet, and
//                           a 1,000-floor one, into that store with the index (1) and into a copy
//                           of it without (0);
//   BM_IndexStep            a step of the index after a write (the write leaves its floors to
//                           such steps, made after the frames that follow it);
//   BM_StoreSize            the two stores' sizes: what the index adds;
//   BM_FindInTopic/<word>   find in an open topic of 1,000 floors (the front end's find, which
//                           a key runs before its frame).
// The stores are made once, in a temporary directory on the same file system as TMPDIR.
//
//     bash bench/search.sh        # builds build-bench/ (Release) and runs this
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/find.h"
#include "store/sqlite.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using quorvan::core::Post;
using quorvan::core::Topic;
using quorvan::store::Store;
using quorvan::store::StoreSettings;

// Words of forum text: the posts are sentences made of them, so that trigrams repeat as they do
// in real text, and some words are rare.
const std::vector<std::string> kWords = {
    "今天", "我们", "这个", "问题", "已经", "解决", "了", "大家", "可以", "试试", "输入法", "配置",
    "文件", "终端", "客户端", "服务器", "为什么", "不能", "用", "的", "是", "在", "有", "没有",
    "怎么", "办", "谢谢", "分享", "一下", "经验", "推荐", "工具", "系统", "更新", "之后", "出现",
    "错误", "日志", "里面", "看到", "设置", "字体", "显示", "中文", "乱码", "，", "。", "？", "！",
    "vim", "emacs", "linux", "fcitx5", "rime", "tmux", "zsh", "git", "docker", "nginx", "python",
};
const std::vector<std::string> kRare = {"量子纠缠", "拓扑绝缘体", "kubernetes"};

std::string sentence(std::mt19937& rng, std::size_t words) {
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, kWords.size() - 1);
  for (std::size_t i = 0; i < words; ++i) out += kWords[pick(rng)];
  if (rng() % 200 == 0) out += kRare[rng() % kRare.size()];
  return out;
}

Topic topicNumber(std::mt19937& rng, int n) {
  Topic t;
  t.ID = std::to_string(100000 + n);
  t.Title = sentence(rng, 6);
  t.Author = "user" + std::to_string(rng() % 5000);
  t.Category = "技术";
  t.Replies = 49;
  t.URL = "/topic/" + t.ID;
  return t;
}

std::vector<Post> floorsOf(std::mt19937& rng, const Topic& t, int floors) {
  std::vector<Post> posts;
  for (int f = 1; f <= floors; ++f) {
    Post p;
    p.ID = t.ID + "-" + std::to_string(f);
    p.TopicID = t.ID;
    p.Author = "user" + std::to_string(rng() % 5000);
    p.Floor = f;
    p.Content = sentence(rng, 20 + rng() % 60);
    p.URL = "/topic/" + t.ID + "?floor=" + std::to_string(f);
    posts.push_back(std::move(p));
  }
  return posts;
}

Store openStore(const std::string& path) {
  StoreSettings s;
  s.path = path;
  s.sizeLimit = 0;  // no eviction: the figures are of the whole store
  auto st = Store::open(s);
  if (!st) {
    std::fprintf(stderr, "bench_search: %s\n", st.error().message.c_str());
    std::exit(1);
  }
  return std::move(*st);
}

// The store without its index: the triggers and the index tables dropped, as a store of the
// same version would be without them.
void dropIndex(const std::string& path) {
  auto db = quorvan::store::Connection::open(path, SQLITE_OPEN_READWRITE);
  if (!db || !db->exec("DROP TRIGGER topic_words_insert; DROP TRIGGER topic_words_delete; DROP TRIGGER topic_words_update;"
                       "DROP TRIGGER post_words_delete; DROP TRIGGER post_words_update;"
                       "DROP TABLE topic_words; DROP TABLE post_words; DROP TABLE post_pending; DROP TABLE topic_pending; VACUUM;")) {
    std::fprintf(stderr, "bench_search: the index could not be dropped\n");
    std::exit(1);
  }
}

struct Files {
  std::string dir;
  std::string indexed;  // 1,000 topics of 50 floors
  std::string plain;    // the same, without the index
  std::int64_t indexedBytes = 0;
  std::int64_t plainBytes = 0;

  Files() {
    std::string tmpl = (fs::temp_directory_path() / "quorvan-bench-search-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::exit(1);
    dir = tmpl;
    indexed = dir + "/indexed.db";
    plain = dir + "/plain.db";
    std::mt19937 rng(42);
    {
      Store s = openStore(indexed);
      for (int n = 0; n < 1000; ++n) {
        const Topic t = topicNumber(rng, n);
        if (!s.saveTopic(t, floorsOf(rng, t, 50))) std::exit(1);
      }
      for (;;) {
        auto more = s.indexPending();
        if (!more) std::exit(1);
        if (!*more) break;
      }
      indexedBytes = s.usedBytes().value_or(0);
    }
    fs::copy_file(indexed, plain);
    dropIndex(plain);
    Store p = openStore(plain);
    plainBytes = p.usedBytes().value_or(0);
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Files& files() {
  static Files f;
  return f;
}

const char* const kSearchWords[] = {"输入法", "客户端 配置", "量子纠缠", "kubernetes", "终端", "vim", "乱码", "办"};

void BM_LocalSearch(benchmark::State& state) {
  const std::string word = kSearchWords[state.range(0)];
  Store s = openStore(files().indexed);
  std::size_t hits = 0;
  for (auto _ : state) {
    auto got = s.search(word);
    if (!got) state.SkipWithError("search failed");
    hits = got ? got->size() : 0;
  }
  state.SetLabel(word);
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_LocalSearch)->DenseRange(0, std::size(kSearchWords) - 1)->Unit(benchmark::kMillisecond);

// A topic not in the store yet, each iteration a new one, written as the front end writes it
// after the frame of its open. Range: index (1) or not (0), floors.
void BM_WriteTopic(benchmark::State& state) {
  const bool index = state.range(0) == 1;
  const int floors = static_cast<int>(state.range(1));
  Store s = openStore(index ? files().indexed : files().plain);
  std::mt19937 rng(7);
  int n = 1'000'000 + static_cast<int>(state.range(0) * 100'000 + floors);
  for (auto _ : state) {
    state.PauseTiming();
    const Topic t = topicNumber(rng, n++);
    const std::vector<Post> posts = floorsOf(rng, t, floors);
    state.ResumeTiming();
    if (!s.saveTopic(t, posts)) state.SkipWithError("write failed");
  }
  state.SetLabel(index ? "with the index" : "without");
}
BENCHMARK(BM_WriteTopic)->ArgsProduct({{0, 1}, {50, 1000}})->Unit(benchmark::kMillisecond)->Iterations(30);

// A step of the index after a write (Store::indexPending, kIndexStep floors): the work a topic's
// write leaves for the frames after it. Each iteration writes a topic of kIndexStep floors (not
// timed) and indexes them in one step.
void BM_IndexStep(benchmark::State& state) {
  Store s = openStore(files().indexed);
  std::mt19937 rng(9);
  int n = 3'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    const Topic t = topicNumber(rng, n++);
    if (!s.saveTopic(t, floorsOf(rng, t, static_cast<int>(quorvan::store::kIndexStep))))
      state.SkipWithError("write failed");
    state.ResumeTiming();
    if (!s.indexPending()) state.SkipWithError("index step failed");
  }
}
BENCHMARK(BM_IndexStep)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_StoreSize(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(files().indexedBytes);
  state.counters["MB_indexed"] = static_cast<double>(files().indexedBytes) / 1e6;
  state.counters["MB_without"] = static_cast<double>(files().plainBytes) / 1e6;
  state.counters["index_share"] =
      static_cast<double>(files().indexedBytes - files().plainBytes) / static_cast<double>(files().plainBytes);
}
BENCHMARK(BM_StoreSize)->Iterations(1);

const char* const kFindWords[] = {"输入法", "Linux", "量子纠缠", "没有这个词"};

void BM_FindInTopic(benchmark::State& state) {
  static const std::vector<Post> posts = [] {
    std::mt19937 rng(3);
    Topic t = topicNumber(rng, 0);
    return floorsOf(rng, t, 1000);
  }();
  const std::string word = kFindWords[state.range(0)];
  std::size_t hits = 0;
  for (auto _ : state) {
    const auto found = quorvan::app::findInPosts(posts, word);
    hits = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.SetLabel(word);
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_FindInTopic)->DenseRange(0, std::size(kFindWords) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
