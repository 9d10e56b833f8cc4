/*
 * Exercises the path from command-line options to a usable configuration, and the one-line form of
 * a fatal error. Most tests give prepareConfig an Options value and a path in a temporary
 * directory, then compare both the returned Config and the bytes on disk with encodeConfig of the
 * expected value, because some settings apply to the run without being saved. First-run questions
 * come in as a callback, so a counter can show whether it was called. The QUORVAN_COOKIE variable
 * is process-wide state that can change these results, so the fixture clears it before each test.
 */
#include "startup/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "startup/config_file.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace quorvan::startup {
namespace {

using client::Config;
using client::DefaultConfig;
using quorvan::testing::readFile;
using quorvan::testing::TempDir;

class StartupTest : public ::testing::Test {
 protected:
  // A cookie exported in the shell running the tests would suppress the first-run questions and
  // end up in the files compared below.
  void SetUp() override { unsetenv("QUORVAN_COOKIE"); }
  TempDir dir;
};

TEST_F(StartupTest, FirstRunCreatesTheFileWithTheDefaults) {
  // The directory sub does not exist yet, so prepareConfig has to create it before it can write
  // the file.
  const std::string path = dir / "sub/config.json";
  auto cfg = prepareConfig(Options{path, "", false, false});
  ASSERT_TRUE(cfg) << cfg.error().message;
  EXPECT_EQ(*cfg, DefaultConfig());
  EXPECT_EQ(readFile(path), encodeConfig(DefaultConfig()));
}

TEST_F(StartupTest, CookieOptionIsSavedApiModeIsNot) {
  const std::string path = dir / "config.json";
  ASSERT_TRUE(SaveConfig(path, DefaultConfig()));
  auto cfg = prepareConfig(Options{path, "a=1; b=2", true, true});
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->Cookie, "a=1; b=2");
  EXPECT_TRUE(cfg->APIMode);
  // The expected file differs from the defaults in the cookie alone: APIMode is true in the
  // returned value but must not reach the disk.
  Config saved = DefaultConfig();
  saved.Cookie = "a=1; b=2";
  EXPECT_EQ(readFile(path), encodeConfig(saved));
}

// Who is asked the first run's questions: no file, no cookie from the command line or the
// environment, not a demo.
TEST_F(StartupTest, WhoIsAskedOnTheFirstRun) {
  struct Case {
    Options opts;
    bool missing;
    const char* variable;
    bool asks;
  };
  // The first row meets every condition for asking; each later row changes one field of it, so a
  // wrong answer points to a single condition.
  const Case cases[] = {
      {Options{"c.json", "", false, false}, true, nullptr, true},
      {Options{"c.json", "", false, false}, true, "", true},        // set to nothing: no cookie
      {Options{"c.json", "", false, false}, false, nullptr, false},  // a file
      {Options{"c.json", "a=1", false, false}, true, nullptr, false},
      {Options{"c.json", "", false, false}, true, "a=1", false},
      {Options{"c.json", "", true, false}, true, nullptr, false},  // a demo
  };
  for (const Case& c : cases)
    EXPECT_EQ(asksFirstRun(c.opts, c.missing, c.variable), c.asks)
        << c.opts.cookie << " " << c.missing << " " << (c.variable ? c.variable : "-") << " " << c.opts.demo;
}

TEST_F(StartupTest, TheFirstRunsAnswersAreSavedLikeACookieOption) {
  const std::string path = dir / "sub/config.json";
  int asked = 0;
  // The nested result has three outcomes: an error abandons the run, an empty optional continues
  // with the defaults, and a value supplies the URL and cookie to save.
  const FirstRunAsk ask = [&](const std::string& defaultURL) -> Result<std::optional<FirstRunAnswers>> {
    ++asked;
    EXPECT_EQ(defaultURL, DefaultConfig().BaseURL);
    return std::optional<FirstRunAnswers>(FirstRunAnswers{"http://127.0.0.1:9", "sid=1; cf=2"});
  };
  auto cfg = prepareConfig(Options{path, "", false, false}, ask);
  ASSERT_TRUE(cfg) << cfg.error().message;
  EXPECT_EQ(asked, 1);
  Config want = DefaultConfig();
  want.BaseURL = "http://127.0.0.1:9";
  want.Cookie = "sid=1; cf=2";
  EXPECT_EQ(*cfg, want);
  EXPECT_EQ(readFile(path), encodeConfig(want));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file holds a session cookie, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The file exists now: the next run asks nothing.
  auto again = prepareConfig(Options{path, "", false, false}, ask);
  ASSERT_TRUE(again);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(*again, want);
}

TEST_F(StartupTest, NothingAskedOrNothingAnswered) {
  int asked = 0;
  const FirstRunAsk none = [&](const std::string&) -> Result<std::optional<FirstRunAnswers>> {
    ++asked;
    return std::optional<FirstRunAnswers>();  // no terminal
  };
  auto cfg = prepareConfig(Options{dir / "a.json", "", false, false}, none);
  ASSERT_TRUE(cfg);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(readFile(dir / "a.json"), encodeConfig(DefaultConfig()));
  // With a cookie from the command line, from the environment, or a demo, nothing is asked.
  ASSERT_TRUE(prepareConfig(Options{dir / "b.json", "x=1", false, false}, none));
  ASSERT_TRUE(prepareConfig(Options{dir / "c.json", "", true, false}, none));
  ::setenv("QUORVAN_COOKIE", "y=2", 1);
  auto fromEnvironment = prepareConfig(Options{dir / "d.json", "", false, false}, none);
  ::unsetenv("QUORVAN_COOKIE");
  ASSERT_TRUE(fromEnvironment);
  // The count is still 1 from a.json, so none of the three later runs reached the callback.
  EXPECT_EQ(asked, 1);
  // The environment's cookie serves the first run too, and the new file keeps it.
  EXPECT_EQ(fromEnvironment->Cookie, "y=2");
  Config kept = DefaultConfig();
  kept.Cookie = "y=2";
  EXPECT_EQ(readFile(dir / "d.json"), encodeConfig(kept));
}

TEST_F(StartupTest, AFirstRunGivenUpMakesNoFile) {
  const FirstRunAsk giveUp = [](const std::string&) -> Result<std::optional<FirstRunAnswers>> {
    return fail("已取消首次设置，没有保存配置");
  };
  auto cfg = prepareConfig(Options{dir / "config.json", "", false, false}, giveUp);
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().message, "已取消首次设置，没有保存配置");
  EXPECT_FALSE(std::filesystem::exists(dir / "config.json"));
}

TEST_F(StartupTest, Failures) {
  // A dangling link where the directory should be: the file is missing, yet cannot be made.
  ASSERT_EQ(symlink("nowhere/x", (dir / "d").c_str()), 0);
  // The file is valid JSON, but the timeout is a string, so the failure comes from the type check
  // and not from the parser.
  std::ofstream(dir / "bad.json") << R"({"timeout_sec":"5"})";
  struct Case {
    Options opts;
    std::string prefix;
  };
  const Case cases[] = {
      {{dir / "bad.json", "", false, false}, "json: cannot unmarshal string"},
      {{dir / "d/config.json", "", false, false}, "创建配置失败: mkdir "},
  };
  for (const auto& c : cases) {
    auto cfg = prepareConfig(c.opts);
    ASSERT_FALSE(cfg) << c.opts.config;
    EXPECT_TRUE(cfg.error().message.starts_with(c.prefix)) << cfg.error().message;
  }
}

TEST_F(StartupTest, CookieSaveFailureIsReported) {
  const std::string path = dir / "config.json";
  ASSERT_TRUE(SaveConfig(path, DefaultConfig()));
  // The file exists and loads; only the save can fail. A child with a small file-size limit
  // makes the write fail half way.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Resource limits and signal settings belong to the whole process, so the change is confined to
  // a child and the test runner keeps its own.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default SIGXFSZ kills the process; ignored, the oversized write returns an error that
    // prepareConfig can report.
    signal(SIGXFSZ, SIG_IGN);
    // The 8192-byte cookie alone exceeds 2048 bytes, so the save cannot complete.
    rlimit lim{2048, 2048};
    setrlimit(RLIMIT_FSIZE, &lim);
    auto cfg = prepareConfig(Options{path, std::string(8192, 'c'), false, false});
    const std::string msg = cfg ? "" : cfg.error().message;
    // Exit codes tell the outcomes apart: 0 means the save succeeded, 3 that it failed as
    // expected, 4 that the message could not be sent. _exit skips the destructors and exit
    // handlers inherited from the parent.
    if (write(pipeFds[1], msg.data(), msg.size()) < 0) _exit(4);
    _exit(cfg ? 0 : 3);
  }
  // While the parent holds its own write end open, read never sees end of file and the loop below
  // would hang.
  close(pipeFds[1]);
  std::string msg;
  char buf[512];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) msg.append(buf, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(msg.starts_with("保存 --cookie 到配置失败: write ")) << msg;
  // A save that fails half way must leave the previous file whole.
  EXPECT_EQ(readFile(path), encodeConfig(DefaultConfig()));
}

TEST(FatalLine, TrimsToOneLine) {
  // Trimming also covers multi-byte UTF-8 spaces, and a message of nothing else leaves just the
  // prefix and the newline.
  const std::pair<std::string, std::string> cases[] = {
      {"boom", "quorvan: boom\n"},
      {"  需要在交互式终端中运行 \n", "quorvan: 需要在交互式终端中运行\n"},
      {"\t x \xE3\x80\x80", "quorvan: x\n"},
      {"\xC2\xA0", "quorvan: \n"},
  };
  for (const auto& [msg, want] : cases) EXPECT_EQ(fatalLine(Error{msg}), want);
}

}  // namespace
}  // namespace quorvan::startup
