// The local store on the generated 1,000-floor topic of bench/open_topic.py (the same page that
// the open benchmark serves; set QUORVAN_BENCH_TOPIC_PAGE to a saved copy to skip Python):
//   BM_StoreWriteTopic   saving the topic again (as after a reload: read state set, the floors
//                        compared and kept), one transaction, as the front end does after
//                        the frame that shows a load;
//   BM_StoreWriteNewTopic  its first write;
//   BM_StoreReadTopic    reading it back;
//   BM_StoreReopenFrame  a reopen from the store: read, read state, open floor, and the first
//                        (cold) frame of the topic view at 120x40, i.e. key to frame less the
//                        terminal's write;
//   BM_FrontEndReopen    the same reopen through the front end: the key "o" on the list entry
//                        (App::handleInput, so openTopicID with the read state, the stored
//                        copy and the floor it opens at), then the frame; offline, so that no
//                        request follows. /0 with the topic view's wrapped posts dropped first
//                        (the first reopen of the topic in a process), /1 with them kept;
//   BM_FrontEndKeepTopic  the first write as the front end makes it after the frame: the copy
//                        of the topic that is queued, then the write;
//   BM_ParseTopicPage    peer of the write: the in-process part of an open from the network
//                        (page reader and normalisation), a lower bound of that open;
//   BM_LynxDumpPage      peer of the reopen: `lynx -dump -width=120` of the same page from a
//                        local file, as a whole process (skipped when lynx is missing);
//   BM_StoreSize         1,000 topics of 50 floors written to a fresh store: the file's size.
// The files live in a temporary directory on the same file system as TMPDIR (/tmp).
//
//     bash bench/store.sh        # builds build-bench/ (Release), installs lynx, runs this
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/state.h"
#include "client/client.h"
#include "parse/readers.h"
#include "store/read_position.h"
#include "store/store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quorvan::core::Post;
using quorvan::core::Topic;
using quorvan::core::TopicPage;
using quorvan::store::Store;
using quorvan::store::StoreSettings;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The page of bench/open_topic.py (topic_page(1000)), or the file QUORVAN_BENCH_TOPIC_PAGE names.
std::string generatePage() {
  if (const char* file = std::getenv("QUORVAN_BENCH_TOPIC_PAGE")) return readFile(file);
  const fs::path benchDir = QUORVAN_BENCH_DIR;
  const std::string cmd = "python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import open_topic; "
                          "sys.stdout.buffer.write(open_topic.topic_page(1000))' '" +
                          benchDir.string() + "'";
  std::string page;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[65536];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) page.append(buf, n);
    pclose(p);
  }
  if (page.empty()) {
    std::fprintf(stderr, "bench_store: no page from %s/open_topic.py (set QUORVAN_BENCH_TOPIC_PAGE)\n",
                 benchDir.c_str());
    std::exit(1);
  }
  return page;
}

// A temporary directory for the run, with the page and the stores in it.
struct Files {
  std::string dir;
  std::string page;
  std::string pagePath;
  TopicPage topic;  // the page read as the client reads it

  Files() {
    std::string tmpl = (fs::temp_directory_path() / "quorvan-bench-store-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::exit(1);
    dir = tmpl;
    page = generatePage();
    pagePath = dir + "/topic.html";
    std::ofstream(pagePath, std::ios::binary) << page;
    TopicPage parsed = quorvan::parse::parseTopicHTML(page);
    topic = quorvan::client::normalizeTopicResult("4242", std::move(parsed.posts), std::move(parsed.topic));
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

Store openStore(const std::string& name, std::int64_t limit = quorvan::store::kDefaultSizeLimit) {
  StoreSettings s;
  s.path = files().dir + "/" + name;
  s.sizeLimit = limit;
  auto st = Store::open(s);
  if (!st) {
    std::fprintf(stderr, "bench_store: %s\n", st.error().message.c_str());
    std::exit(1);
  }
  return std::move(*st);
}

void BM_StoreWriteTopic(benchmark::State& state) {
  const TopicPage& t = files().topic;
  Store s = openStore("write.db");
  for (auto _ : state) {
    if (!s.saveTopic(t.topic, t.posts)) state.SkipWithError("write failed");
  }
  state.counters["floors"] = static_cast<double>(t.posts.size());
}
BENCHMARK(BM_StoreWriteTopic)->Unit(benchmark::kMillisecond);

// The first write of the topic: its floors are not in the store yet (a fresh file each time,
// made while the clock is stopped).
void BM_StoreWriteNewTopic(benchmark::State& state) {
  const TopicPage& t = files().topic;
  const std::string path = files().dir + "/new.db";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(path);
    Store s = openStore("new.db");
    state.ResumeTiming();
    if (!s.saveTopic(t.topic, t.posts)) state.SkipWithError("write failed");
    state.PauseTiming();
    s = Store{};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StoreWriteNewTopic)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_StoreReadTopic(benchmark::State& state) {
  const TopicPage& t = files().topic;
  Store s = openStore("read.db");
  (void)s.saveTopic(t.topic, t.posts);
  std::size_t floors = 0;
  for (auto _ : state) {
    auto r = s.topic("4242");
    if (!r || !*r) state.SkipWithError("read failed");
    else floors = (*r)->posts.size();
  }
  state.counters["floors"] = static_cast<double>(floors);
}
BENCHMARK(BM_StoreReadTopic)->Unit(benchmark::kMillisecond);

void BM_StoreReopenFrame(benchmark::State& state) {
  const TopicPage& t = files().topic;
  Store s = openStore("reopen.db");
  (void)s.saveTopic(t.topic, t.posts);
  (void)s.saveLastFloor("4242", 500);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto stored = s.topic("4242");
    auto read = s.readState("4242");
    if (!stored || !*stored || !read) {
      state.SkipWithError("read failed");
      break;
    }
    quorvan::app::App a;
    a.width = 120;
    a.height = 40;
    a.view = quorvan::app::View::topic;
    a.topic = std::move((*stored)->head);
    a.posts = std::move((*stored)->posts);
    const auto floor = quorvan::store::openFloor(a.posts, *read);
    a.sel = floor ? *floor - 1 : 0;
    a.layout();  // floorStarts
    a.scrollToPost(a.sel);
    a.layout();  // the rows from there
    bytes = a.frame().size();
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StoreReopenFrame)->Unit(benchmark::kMillisecond);

void BM_FrontEndReopen(benchmark::State& state) {
  const TopicPage& t = files().topic;
  Store s = openStore("frontend.db");
  (void)s.saveTopic(t.topic, t.posts);
  (void)s.saveLastFloor("4242", 500);
  const bool warmCache = state.range(0) != 0;
  std::unique_ptr<quorvan::client::Client> none = quorvan::client::NewDemo(quorvan::client::DefaultConfig());
  quorvan::app::App a = quorvan::app::New(*none);
  std::size_t bytes = 0;
  a.term.write = [&bytes](std::string_view f) { bytes = f.size(); };
  a.term.size = [] { return std::pair<int, int>{120, 40}; };
  a.refreshSize();
  a.store = std::move(s);
  a.local.offline = true;
  a.topics = {t.topic};
  const quorvan::Context ctx = quorvan::Context::background();
  for (auto _ : state) {
    state.PauseTiming();
    a.view = quorvan::app::View::topics;
    a.sel = 0;
    a.local.reads.clear();   // the read state comes from the store, as in a new process
    a.local.writes.clear();  // the read marks of the runs before
    if (!warmCache) a.postCache = {};
    state.ResumeTiming();
    a.handleInput(ctx, "o");
    a.render();
  }
  if (a.view != quorvan::app::View::topic || a.sel != 499) state.SkipWithError("the topic did not open at floor 500");
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FrontEndReopen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The write as the front end makes it after the frame of an open from the network: the copy
// of the topic that keepTopic queues, then its first write (a fresh file each time).
void BM_FrontEndKeepTopic(benchmark::State& state) {
  const TopicPage& t = files().topic;
  const std::string path = files().dir + "/keep.db";
  std::unique_ptr<quorvan::client::Client> none = quorvan::client::NewDemo(quorvan::client::DefaultConfig());
  quorvan::app::App a = quorvan::app::New(*none);
  a.topic = t.topic;
  a.setPosts(t.posts);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(path);
    a.store = openStore("keep.db");
    state.ResumeTiming();
    a.keepTopic();
    a.flushStoreWrites();
    state.PauseTiming();
    a.store = Store{};
    state.ResumeTiming();
  }
  if (a.local.troubleTold) state.SkipWithError("a write failed");
}
BENCHMARK(BM_FrontEndKeepTopic)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ParseTopicPage(benchmark::State& state) {
  const std::string& page = files().page;
  for (auto _ : state) {
    TopicPage parsed = quorvan::parse::parseTopicHTML(page);
    TopicPage t = quorvan::client::normalizeTopicResult("4242", std::move(parsed.posts), std::move(parsed.topic));
    benchmark::DoNotOptimize(t.posts.data());
  }
  state.counters["page_KB"] = static_cast<double>(page.size()) / 1024;
}
BENCHMARK(BM_ParseTopicPage)->Unit(benchmark::kMillisecond);

void BM_LynxDumpPage(benchmark::State& state) {
  const std::string path = files().pagePath;
  char* const argv[] = {const_cast<char*>("lynx"), const_cast<char*>("-dump"), const_cast<char*>("-width=120"),
                        const_cast<char*>(path.c_str()), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "lynx", &fa, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("lynx is missing or failed (bench/store.sh installs it)");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&fa);
}
BENCHMARK(BM_LynxDumpPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 topics of 50 floors, cut from the generated topic, each with an id and floors of its own.
void BM_StoreSize(benchmark::State& state) {
  const TopicPage& t = files().topic;
  const std::string path = files().dir + "/size.db";
  double fileBytes = 0, textBytes = 0;
  for (auto _ : state) {
    fs::remove(path);
    textBytes = 0;
    {
      Store s = openStore("size.db", 0);
      for (int k = 0; k < 1000; ++k) {
        const std::string id = std::to_string(100000 + k);
        Topic head = t.topic;
        head.ID = id;
        head.URL = "/topic/" + id;
        std::vector<Post> posts;
        for (int i = 0; i < 50; ++i) {
          Post p = t.posts[static_cast<std::size_t>((k * 50 + i) % static_cast<int>(t.posts.size()))];
          p.TopicID = id;
          p.Floor = i + 1;
          p.URL = "/topic/" + id + "?floor=" + std::to_string(i + 1);
          textBytes += static_cast<double>(p.Content.size() + p.Author.size() + p.AuthorID.size() + p.ID.size());
          posts.push_back(std::move(p));
        }
        if (!s.saveTopic(head, posts)) state.SkipWithError("write failed");
      }
    }  // closed: the log is folded into the file
    fileBytes = static_cast<double>(fs::file_size(path));
  }
  state.counters["file_MB"] = fileBytes / (1 << 20);
  state.counters["text_MB"] = textBytes / (1 << 20);
  state.counters["bytes_per_floor"] = fileBytes / 50000;
}
BENCHMARK(BM_StoreSize)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
