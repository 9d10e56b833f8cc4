// The clipboard writer and the link copy, with stub clipboard programs first in PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <filesystem>
#include <fstream>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "scoped_path.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace quorvan::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeTerminal;
using testing::readFile;
using testing::ScopedPath;
using testing::testApp;

// A directory of stub programs; each records its arguments and input, then exits as told.
class StubBin {
 public:
  // The shell's own echo and redirections do the recording, and cat is named by its full path, so
  // the stub does not depend on the PATH a test sets. Reading the input to its end before exiting
  // also means that the caller can deliver all of it.
  void add(const std::string& name, int exitCode) {
    // The temporary stream closes at the end of this statement. Linux refuses to execute a file
    // that is still open for writing, so the script must be closed before a test runs it.
    const fs::path script = dir_ / name;
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo \"$@\" > '" << (dir_ / (name + ".args")) << "'\n"
                          << "/bin/cat > '" << (dir_ / (name + ".in")) << "'\n"
                          << "exit " << exitCode << "\n";
    ::chmod(script.c_str(), 0755);
  }
  // A program that records its process id (and that of a child it starts) and then never ends.
  void addHanging(const std::string& name) {
    const fs::path script = dir_ / name;
    // The final exec replaces the shell but keeps its process id, so the number written from $$ is
    // still that of the program the caller started. The background sleep is a second process,
    // there to show whether the program's children are ended too.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo $$ > '" << (dir_ / (name + ".pid")) << "'\n"
                          << "/bin/sleep 100000 &\n"
                          << "echo $! > '" << (dir_ / (name + ".child")) << "'\n"
                          << "exec /bin/sleep 100000\n";
    ::chmod(script.c_str(), 0755);
  }
  // Gives 0 for an empty record. Tests check for a value above 0 before using it, because kill
  // with pid 0 addresses the caller's own process group.
  pid_t pidOf(const std::string& name, const std::string& which = "pid") const {
    const std::string text = readFile(dir_ / (name + "." + which));
    return text.empty() ? 0 : static_cast<pid_t>(std::stoi(text));
  }
  // The shell creates the .in file even for empty input, so its existence proves a run. Stubs from
  // addHanging never write one.
  bool ran(const std::string& name) const { return fs::exists(dir_ / (name + ".in")); }
  std::string input(const std::string& name) const { return readFile(dir_ / (name + ".in")); }
  std::string args(const std::string& name) const { return readFile(dir_ / (name + ".args")); }
  std::string path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
};

TEST(RunClipboard, FeedsTheTextAndWaits) {
  StubBin bin;
  bin.add("clip", 0);
  bin.add("broken", 3);
  ScopedPath path(bin.path());
  ASSERT_TRUE(runClipboard("clip", {"a b", "$HOME;x"}, "链接 text"));
  EXPECT_EQ(bin.input("clip"), "链接 text");  // exactly the bytes, no line feed added
  EXPECT_EQ(bin.args("clip"), "a b $HOME;x\n");  // separate words, no shell expansion
  EXPECT_FALSE(runClipboard("broken", {}, "x"));
  EXPECT_FALSE(runClipboard("missing", {}, "x"));
}

TEST(RunClipboard, AProgramThatIgnoresItsInputDoesNotEndTheCaller) {
  StubBin bin;
  // Written by hand because a stub from add would read its input.
  const fs::path quick = fs::path(bin.path()) / "quick";
  std::ofstream(quick) << "#!/bin/sh\nexit 0\n";
  ::chmod(quick.c_str(), 0755);
  ScopedPath path(bin.path());
  // 1 << 20 is 1,048,576 bytes, more than the 65,536 a Linux pipe holds by default, so a piped
  // text cannot all be handed over before the program exits. Writing to a pipe without a reader
  // raises SIGPIPE, which by default ends the writing process.
  EXPECT_TRUE(runClipboard("quick", {}, std::string(1 << 20, 'x')));
}

// Not running: gone, or a zombie that nobody has collected yet (a child of the stub's shell
// is collected by the system, in its own time).
bool stopped(pid_t pid) {
  // Polls 500 times, 10 ms apart, so it gives up after about five seconds.
  for (int i = 0; i < 500; ++i) {
    // Signal 0 delivers nothing and only tests whether the process exists. Other errors, such as a
    // lack of permission, do not count as gone.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may itself hold spaces or parentheses, so the search is for the last
    // one. In "123 (sleep) Z 1" it is at index 10 and the state letter at 12.
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    ::usleep(10000);
  }
  return false;
}

TEST(RunClipboard, AProgramThatNeverEndsIsEndedAfterTheLimit) {
  StubBin bin;
  bin.addHanging("clip");
  ScopedPath path(bin.path());
  // A limit shorter than the real one, but long enough for the stub's shell to start and
  // note its process ids first.
  const auto start = std::chrono::steady_clock::now();
  auto r = runClipboard("clip", {}, "L", std::chrono::seconds(1));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kClipboardTimedOut);
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(60));  // far from the stub's 100,000 seconds
  const pid_t pid = bin.pidOf("clip");
  ASSERT_GT(pid, 0);
  // The program itself was collected: no such process any more.
  EXPECT_EQ(::kill(pid, 0), -1);
  // A zombie would still accept signal 0, so ESRCH shows that the program was waited for as well
  // as killed.
  EXPECT_EQ(errno, ESRCH);
  // What it started went with it.
  const pid_t child = bin.pidOf("clip", "child");
  ASSERT_GT(child, 0);
  EXPECT_TRUE(stopped(child));
}

TEST(WriteClipboard, AHangingProgramEndsTheSearch) {
  StubBin bin;
  bin.addHanging("xclip");
  bin.add("xsel", 0);
  ScopedPath path(bin.path());
  auto r = writeClipboard("L", std::chrono::milliseconds(100));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kClipboardTimedOut);
  // xsel would have succeeded, so its not running shows that a timeout stops the search, unlike
  // the plain failure of wl-copy in the next test.
  EXPECT_FALSE(bin.ran("xsel"));
  EXPECT_EQ(kClipboardTimeLimit, std::chrono::seconds(2));
}

TEST(WriteClipboard, TriesTheProgramsInOrder) {
  {
    StubBin bin;
    bin.add("xsel", 0);
    ScopedPath path(bin.path());
    ASSERT_TRUE(writeClipboard("L"));
    EXPECT_EQ(bin.args("xsel"), "--clipboard --input\n");
    EXPECT_EQ(bin.input("xsel"), "L");
  }
  {
    StubBin bin;
    // A program that runs and fails is passed over like one that is absent; the first success,
    // here xclip, ends the search.
    bin.add("wl-copy", 1);  // for example outside a Wayland session
    bin.add("xclip", 0);
    bin.add("xsel", 0);
    ScopedPath path(bin.path());
    ASSERT_TRUE(writeClipboard("L"));
    EXPECT_TRUE(bin.ran("wl-copy"));
    EXPECT_EQ(bin.args("xclip"), "-selection clipboard -in\n");
    EXPECT_FALSE(bin.ran("xsel"));
  }
  {
    StubBin bin;
    ScopedPath path(bin.path());
    auto r = writeClipboard("L");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "未找到可用的剪贴板工具（wl-copy/xclip/xsel）");
  }
}

class CopyPermalink : public ::testing::Test {
 protected:
  // The members are built in this order: the client needs cfg, and the app needs both the client
  // and the terminal, so they must stay declared ahead of it.
  client::Config cfg = [] {
    client::Config c = client::DefaultConfig();
    // The two trailing slashes are deliberate: the links expected below have a single slash before
    // "topic".
    c.BaseURL = "https://bbs.test//";
    return c;
  }();
  std::unique_ptr<client::Client> demo = client::NewDemo(cfg);
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  Context ctx = Context::background();
  StubBin bin;
};

TEST_F(CopyPermalink, LinkOfEachView) {
  bin.add("wl-copy", 0);
  ScopedPath path(bin.path());

  a.loadTopics(ctx);
  a.sel = 1;
  a.copyPermalink(ctx);
  EXPECT_EQ(a.status, "已复制链接到剪贴板: https://bbs.test/topic/98");
  EXPECT_EQ(bin.input("wl-copy"), "https://bbs.test/topic/98");

  a.openTopicID(ctx, "55", 0);
  a.posts.push_back(core::Post{});  // a third floor without a number
  // Without a number on the post, the floor comes from its position: index 2 gives floor 3.
  a.sel = 2;
  a.copyPermalink(ctx);
  EXPECT_EQ(a.status, "已复制链接到剪贴板: https://bbs.test/topic/55?floor=3");
  a.sel = 1;
  a.copyPermalink(ctx);
  EXPECT_EQ(a.status, "已复制链接到剪贴板: https://bbs.test/topic/55?floor=2");

  // The selection was left at 1 above. Changing activity[0] below changes the copied link, so
  // loading must have put the selection back on the first row.
  a.loadActivity(ctx, "replies");
  a.copyPermalink(ctx);
  EXPECT_EQ(a.status, "已复制链接到剪贴板: https://bbs.test/topic/101?floor=2");
  // An entry's own address is copied as it stands, even when it is on another host than the base
  // URL.
  a.activity[0].URL = "https://elsewhere.test/x";
  a.copyPermalink(ctx);
  EXPECT_EQ(a.status, "已复制链接到剪贴板: https://elsewhere.test/x");
}

TEST_F(CopyPermalink, NothingToCopy) {
  // Three cases without a link: the message view, an activity row with an empty URL, and a topic
  // view holding a default topic.
  a.loadMessages(ctx);
  a.copyPermalink(ctx);
  EXPECT_EQ(a.status, "当前无可复制的链接");
  a.loadActivity(ctx, "topics");
  a.activity[0].URL.clear();
  a.copyPermalink(ctx);
  EXPECT_EQ(a.status, "当前无可复制的链接");
  a.view = View::topic;
  a.topic = core::Topic{};
  a.copyPermalink(ctx);
  EXPECT_EQ(a.status, "当前无可复制的链接");
}

TEST_F(CopyPermalink, WithoutAClipboardTheLinkIsShown) {
  ScopedPath path(bin.path());  // no programs at all
  a.loadTopics(ctx);
  // A copy taken beforehand, to show that a failed copy changes the status but neither the list
  // nor the view.
  const std::vector<core::Topic> before = a.topics;
  a.copyPermalink(ctx);
  EXPECT_EQ(a.status, "链接: https://bbs.test/topic/101  (无剪贴板工具，请手动复制)");
  EXPECT_EQ(a.topics, before);
  EXPECT_EQ(a.view, View::topics);
}

TEST_F(CopyPermalink, AClipboardProgramThatHangsIsReported) {
  bin.addHanging("wl-copy");
  ScopedPath path(bin.path());
  a.loadTopics(ctx);
  EXPECT_EQ(a.clipboardTimeLimit, kClipboardTimeLimit);
  // Shortened only after the default has been checked, so the test need not wait the full two
  // seconds. The status then names the timeout, not a missing tool.
  a.clipboardTimeLimit = std::chrono::milliseconds(100);
  a.copyPermalink(ctx);
  EXPECT_EQ(a.status, "链接: https://bbs.test/topic/101  (剪贴板工具超时，请手动复制)");
}

TEST(Permalink, FloorsBelowOneHaveNoFloorPart) {
  auto demo = client::NewDemo(client::DefaultConfig());
  App a = New(*demo);
  // Expected links are built on the app's own base URL, so the test holds whatever the default
  // site is.
  const std::string base = a.baseURL();
  EXPECT_EQ(a.permalink("9"), base + "/topic/9");
  EXPECT_EQ(a.floorPermalink("9", 0), base + "/topic/9");
  EXPECT_EQ(a.floorPermalink("9", 4), base + "/topic/9?floor=4");
}

}  // namespace
}  // namespace quorvan::app
