// The built program, run as a user would run it: options, configuration file, exit status
// and the one line on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "startup/config_file.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include <filesystem>

extern char** environ;

namespace quorvan {
namespace {

using quorvan::testing::readFile;
using quorvan::testing::TempDir;

struct Outcome {
  int status = -1;
  std::string err;
  std::string out;
};

using quorvan::testing::writeFile;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// How a run is started: which copy of the program, and the environment it gets besides the
// test's own (without QUORVAN_COOKIE unless it is given here).
struct RunEnv {
  const char* cookie = nullptr;
  std::vector<std::pair<std::string, std::string>> vars;  // set for the run
  std::vector<std::string> unset;                         // removed for the run
  std::string binary = QUORVAN_BINARY;
};

// Runs the program with standard input from /dev/null, in the given working directory. Only
// plain values come back (no assertions), so it also serves inside a child process; a program
// that cannot be started gives status -1.
Outcome runQuorvan(const TempDir& dir, const std::vector<std::string>& args, const RunEnv& how = {}) {
  auto dropped = [&](std::string_view entry) {
    if (entry.starts_with("QUORVAN_COOKIE=")) return true;
    for (const auto& name : how.unset)
      if (entry.starts_with(name + "=")) return true;
    for (const auto& [name, value] : how.vars)
      if (entry.starts_with(name + "=")) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!dropped(*e)) env.emplace_back(*e);
  }
  if (how.cookie) env.push_back(std::string("QUORVAN_COOKIE=") + how.cookie);
  for (const auto& [name, value] : how.vars) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore{how.binary};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string outPath = dir / ".stdout", errPath = dir / ".stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
  Outcome r;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    r.err = "cannot start " + how.binary + ": " + std::strerror(rc);
    return r;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return r;
}

// A run that got through start-up. Standard input is not a terminal here, so the front end,
// where it is launched, refuses with its one line; without it the program ends silently.
void expectPastStartUp(const Outcome& r) {
  const bool quiet = r.status == 0 && r.err.empty();
  const bool refused = r.status == 1 && r.err == "quorvan: 需要在交互式终端中运行\n";
  EXPECT_TRUE(quiet || refused) << "status " << r.status << ", stderr: " << r.err;
}

std::string savedWithCookie(const std::string& cookie) {
  client::Config c = client::DefaultConfig();
  c.Cookie = cookie;
  return startup::encodeConfig(c);
}

TEST(Program, FirstRunCreatesConfigThenReadsIt) {
  TempDir dir;
  const std::string path = dir / "dir/sub/config.json";
  expectPastStartUp(runQuorvan(dir, {"--config", path}));
  EXPECT_EQ(modeOf(dir / "dir"), 0700u);
  EXPECT_EQ(modeOf(dir / "dir/sub"), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(readFile(path), startup::encodeConfig(client::DefaultConfig()));

  // The second run reads the file and leaves it as it is; the environment's cookie is only
  // used in memory.
  writeFile(path, R"({"COOKIE":"","timeout_sec":0,"endpoints":{"messages":"/notify"}})");
  RunEnv withCookie;
  withCookie.cookie = "env=1";
  expectPastStartUp(runQuorvan(dir, {"-config=" + path}, withCookie));
  EXPECT_EQ(readFile(path), R"({"COOKIE":"","timeout_sec":0,"endpoints":{"messages":"/notify"}})");
}

// On the very first run the environment's cookie is used too, and the new file keeps it.
TEST(Program, FirstRunTakesTheEnvironmentsCookieIntoTheNewFile) {
  TempDir dir;
  const std::string path = dir / "config.json";
  RunEnv withCookie;
  withCookie.cookie = "bbs_auth=env1";
  expectPastStartUp(runQuorvan(dir, {"--config", path}, withCookie));
  client::Config want = client::DefaultConfig();
  want.Cookie = "bbs_auth=env1";
  EXPECT_EQ(readFile(path), startup::encodeConfig(want));
}

TEST(Program, RelativeConfigPathIsInTheWorkingDirectory) {
  TempDir dir;
  expectPastStartUp(runQuorvan(dir, {"-config", "config.json", "-demo=false"}));
  EXPECT_EQ(readFile(dir / "config.json"), startup::encodeConfig(client::DefaultConfig()));
}

TEST(Program, CookieOptionIsSavedBeforeAnythingElse) {
  TempDir dir;
  const std::string path = dir / "config.json";
  writeFile(path, "{}");
  expectPastStartUp(runQuorvan(dir, {"--cookie", "a=1; b=2", "--config", path}));
  EXPECT_EQ(readFile(path), savedWithCookie("a=1; b=2"));
  // Later runs keep it; --api is for one run and is not saved at start-up.
  expectPastStartUp(runQuorvan(dir, {"--config", path, "--api"}));
  EXPECT_EQ(readFile(path), savedWithCookie("a=1; b=2"));
  // With --demo the cookie is still saved.
  expectPastStartUp(runQuorvan(dir, {"-demo", "-cookie=c=3", "-config", path}));
  EXPECT_EQ(readFile(path), savedWithCookie("c=3"));
}

TEST(Program, BadConfigurationEndsWithOneLine) {
  TempDir dir;
  const std::pair<const char*, const char*> files[] = {
      {R"({"timeout_sec":"5"})", "quorvan: json: cannot unmarshal string into field Config.timeout_sec of type int64\n"},
      {"{\"cookie\":", nullptr},
      {R"({"api_mode":1})", nullptr},
  };
  for (const auto& [text, want] : files) {
    SCOPED_TRACE(text);
    writeFile(dir / "config.json", text);
    const Outcome r = runQuorvan(dir, {"-config", dir / "config.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("quorvan: ")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    if (want) {
      EXPECT_EQ(r.err, want);
    }
    EXPECT_EQ(readFile(dir / "config.json"), text);
  }
}

TEST(Program, CreationFailureIsReported) {
  TempDir dir;
  ASSERT_EQ(symlink("nowhere/x", (dir / "d").c_str()), 0);
  const Outcome r = runQuorvan(dir, {"-config", dir / "d/config.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("quorvan: 创建配置失败: mkdir ")) << r.err;
}

TEST(Program, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstLine;  // of the usage's stream: standard output when asked for, else standard error
  };
  const std::string usageHead = std::string("Usage of ") + QUORVAN_BINARY + ":";
  const Case cases[] = {
      {{"-h"}, 0, usageHead},
      {{"-help"}, 0, usageHead},
      {{"--help"}, 0, usageHead},
      {{"-h", "-cookie", "x=1"}, 0, usageHead},
      {{"--bogus"}, 2, "flag provided but not defined: -bogus"},
      {{"-cookie"}, 2, "flag needs an argument: -cookie"},
      {{"-api=perhaps"}, 2, "invalid boolean value \"perhaps\" for -api: parse error"},
      {{"-version=maybe"}, 2, "invalid boolean value \"maybe\" for -version: parse error"},
  };
  // No config.json beside the program (though its directory is writable): the usage names the
  // one in the user's configuration directory.
  TempDir dir;
  RunEnv xdg;
  xdg.vars = {{"XDG_CONFIG_HOME", dir / "xdg"}};
  const std::string inUse = dir / "xdg/quorvan/config.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome r = runQuorvan(dir, c.args, xdg);
    EXPECT_EQ(r.status, c.status);
    // The usage asked for goes to standard output alone (`quorvan -h | less`); after a mistake,
    // the error and the usage go to standard error alone.
    const std::string& usage = c.status == 0 ? r.out : r.err;
    EXPECT_EQ(c.status == 0 ? r.err : r.out, "");
    EXPECT_EQ(usage.substr(0, usage.find('\n')), c.firstLine);
    EXPECT_NE(usage.find("  -config string\n    \t配置文件路径 (default \"" + inUse + "\")\n"), std::string::npos)
        << usage;
    EXPECT_NE(usage.find("  -demo\n    \t使用本地演示数据，不访问站点\n"), std::string::npos);
    EXPECT_NE(usage.find("  -version\n    \t显示版本号并退出\n"), std::string::npos);
  }
  for (const char* version : {"-version", "--version", "-version=true"}) {
    const Outcome r = runQuorvan(dir, {version, "-cookie", "x=1", "-config", dir / "config.json"});
    EXPECT_EQ(r.status, 0) << version;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("quorvan [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // Nothing was created: these answers come before any step of start-up.
  EXPECT_FALSE(std::filesystem::exists(dir / "config.json"));
  EXPECT_FALSE(std::filesystem::exists(inUse));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(QUORVAN_BINARY).parent_path() / "config.json"));
}

// A copy installed where its user cannot write, as `cmake --install` or a package puts it:
// the configuration goes to the user's configuration directory, never beside the program.
// Run as a user without root's powers, for whom directory permissions hold.
TEST(Program, InstalledCopyKeepsItsConfigurationInTheUsersDirectory) {
  TempDir dir;
  const std::string bin = dir / "bin", exe = dir / "bin/quorvan";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  if (link(QUORVAN_BINARY, exe.c_str()) != 0) {
    // Another file system: a copy does as well.
    std::filesystem::copy_file(QUORVAN_BINARY, exe);
  }
  // A file left by root (say, a run through sudo) belongs to nobody else.
  const bool root = geteuid() == 0;
  if (root) {
    writeFile(bin + "/config.json", "{}");
    ASSERT_EQ(chmod((bin + "/config.json").c_str(), 0600), 0);
  }
  ASSERT_EQ(chmod(bin.c_str(), 0555), 0);

  const std::string xdg = dir / "xdg", home = dir / "home";
  const std::string problems = quorvan::testing::runUnprivileged(dir.path(), [&]() -> std::string {
    if (mkdir(home.c_str(), 0700) != 0) return "mkdir home failed";
    RunEnv withXDG, withHome;
    withXDG.vars = {{"XDG_CONFIG_HOME", xdg}, {"HOME", home}};
    withHome.vars = {{"HOME", home}};
    withHome.unset = {"XDG_CONFIG_HOME"};
    withXDG.binary = withHome.binary = exe;

    Outcome r = runQuorvan(dir, {"-h"}, withXDG);
    if (r.status != 0) return "-h: status " + std::to_string(r.status) + ": " + r.err;
    if (r.out.find("(default \"" + xdg + "/quorvan/config.json\")") == std::string::npos) return "-h: " + r.out;
    if (std::filesystem::exists(xdg)) return "-h created " + xdg;

    r = runQuorvan(dir, {}, withHome);
    const std::string made = home + "/.config/quorvan/config.json";
    if (r.status != 1 || r.err != "quorvan: 需要在交互式终端中运行\n") return "no -config: " + r.err;
    if (readFile(made) != startup::encodeConfig(client::DefaultConfig())) return "not created: " + made;
    if (modeOf(made) != 0600 || modeOf(home + "/.config") != 0700 || modeOf(home + "/.config/quorvan") != 0700)
      return "modes of " + made;

    r = runQuorvan(dir, {"-demo"}, withXDG);
    if (r.status != 1 || !std::filesystem::exists(xdg + "/quorvan/config.json")) return "-demo: " + r.err;
    return "";
  });
  chmod(bin.c_str(), 0755);
  EXPECT_EQ(problems, "");
  if (root) {
    EXPECT_EQ(readFile(bin + "/config.json"), "{}");
  } else {
    EXPECT_FALSE(std::filesystem::exists(bin + "/config.json"));
  }
}

TEST(Program, OptionsEndAtDoubleDashAndPositionalArgumentsAreIgnored) {
  TempDir dir;
  const std::string path = dir / "config.json";
  expectPastStartUp(runQuorvan(dir, {"-config", path, "--", "--bogus"}));
  expectPastStartUp(runQuorvan(dir, {"-config", path, "extra", "-cookie", "x=1"}));
  // "-cookie" came after a positional argument, so it was not an option.
  EXPECT_EQ(readFile(path), startup::encodeConfig(client::DefaultConfig()));
}

}  // namespace
}  // namespace quorvan
