/*
 * Checks reading and writing of the config file. LoadConfig returns a status together with a
 * Config: the file's members are laid over the defaults, certain empty values are filled in again,
 * and QUORVAN_COOKIE supplies the cookie when the file has none. SaveConfig writes the text made
 * by encodeConfig, and its tests watch file modes, links, leftover files and what a failed write
 * leaves behind. Files live in a TempDir, and a CookieEnv keeps the caller's environment out of
 * tests that compare a cookie.
 */
#include "startup/config_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/files.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quorvan::startup {
namespace {

using client::Config;
using client::DefaultConfig;
using quorvan::testing::readFile;
using quorvan::testing::TempDir;

using quorvan::testing::writeFile;

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. If stat
// fails, the failure is recorded and the zeroed struct gives 0.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets or clears QUORVAN_COOKIE for one test and puts the old value back.
class CookieEnv {
 public:
  // The old value is copied before the change, because setenv may invalidate the pointer that
  // getenv returned.
  explicit CookieEnv(const char* value) {
    if (const char* old = std::getenv("QUORVAN_COOKIE")) saved = old;
    if (value) setenv("QUORVAN_COOKIE", value, 1); else unsetenv("QUORVAN_COOKIE");
  }
  // A variable that was unset is cleared again and not left empty, so both states come back as
  // they were.
  ~CookieEnv() {
    if (saved) setenv("QUORVAN_COOKIE", saved->c_str(), 1); else unsetenv("QUORVAN_COOKIE");
  }

 private:
  std::optional<std::string> saved;
};

// The exact text expected for the default settings, members in this order and no newline at the
// end. The raw string is closed and reopened around the origin because a macro is not expanded
// inside one; the neighbouring literals are then joined. A new setting has to be added here where
// encodeConfig writes it.
const char* const kDefaultFile = R"J({
  "base_url": ")J" QUORVAN_DEFAULT_ORIGIN R"J(",
  "cookie": "",
  "csrf_token": "",
  "user_agent": "quorvan/0.1 (terminal client)",
  "timeout_sec": 20,
  "page_param": "p",
  "api_mode": false,
  "light_background": null,
  "terminal_browsers": [],
  "store": true,
  "store_limit_mb": 64,
  "image_store_mb": 64,
  "images": "auto",
  "image_rows": 12,
  "prefetch": true,
  "endpoints": {
    "topics": "/",
    "topic": "/topic/{id}",
    "reply": "/reply_edit",
    "new_topic": "/topic_edit",
    "messages": "/user/{uid}?tab=notifications",
    "send_message": "/notify/{uid}",
    "notifications": "/user/{uid}?tab=notifications",
    "featured": "/topic_featured",
    "footprints": "/unread_topic_notice_footprint",
    "checkin": "/daily_checkin",
    "search": "/"
  }
})J";

TEST(ConfigDefault, Values) {
  const Config c = DefaultConfig();
  EXPECT_EQ(c.BaseURL, QUORVAN_DEFAULT_ORIGIN);
  EXPECT_EQ(c.UserAgent, "quorvan/0.1 (terminal client)");
  EXPECT_EQ(c.TimeoutSec, 20);
  EXPECT_EQ(c.PageParam, "p");
  EXPECT_FALSE(c.APIMode);
  EXPECT_EQ(c.Endpoints.Messages, "/user/{uid}?tab=notifications");
  // Comparing the whole text also covers the defaults that are not named above.
  EXPECT_EQ(encodeConfig(c), kDefaultFile);
}

TEST(ConfigEncode, EscapesHTMLCharacters) {
  Config c = DefaultConfig();
  // The last three bytes are U+2028 in UTF-8. It is escaped in the output like <, > and &, and a
  // JSON reader turns the escapes back into the same characters.
  c.Cookie = "a=<b>&c\xE2\x80\xA8";
  const std::string text = encodeConfig(c);
  EXPECT_NE(text.find(R"("cookie": "a=\u003cb\u003e\u0026c\u2028")"), std::string::npos) << text;
  EXPECT_FALSE(text.ends_with("\n"));
}

// The check is a plain function pointer, so the lambdas in the table cannot capture anything and
// have to work from the loaded Config alone.
struct LoadCase {
  const char* name;
  const char* file;
  const char* env;  // QUORVAN_COOKIE, nullptr for unset
  void (*expect)(const Config&);
};

// What an odd value does depends on the setting. A null keeps the default. An empty string is
// filled in for user_agent, page_param and some of the endpoints, but stays for others. Keys match
// whatever their letter case, and unknown keys are passed over.
TEST(ConfigLoad, FillInsAndOverrides) {
  const LoadCase cases[] = {
      {"only cookie", R"({"cookie":"a=b"})", "env",
       [](const Config& c) {
         // The file's own cookie wins over the value "env" from the environment.
         Config want = DefaultConfig();
         want.Cookie = "a=b";
         EXPECT_EQ(c, want);
       }},
      {"issue example", R"({"COOKIE":"x","timeout_sec":0,"endpoints":{"messages":"/notify"}})", nullptr,
       [](const Config& c) {
         // Just the cookie differs from the defaults. A timeout of 0 becomes 20 again, and a
         // messages path of exactly "/notify" is replaced by the default; the rows below show that
         // -1 and "/notify/" stay.
         Config want = DefaultConfig();
         want.Cookie = "x";
         EXPECT_EQ(c, want);
       }},
      {"negative timeout stays", R"({"timeout_sec":-1})", nullptr, [](const Config& c) { EXPECT_EQ(c.TimeoutSec, -1); }},
      {"messages with slash stays", R"({"endpoints":{"messages":"/notify/"}})", nullptr,
       [](const Config& c) { EXPECT_EQ(c.Endpoints.Messages, "/notify/"); }},
      {"messages with uid stays", R"({"endpoints":{"Messages":"/notify/{uid}"}})", nullptr,
       [](const Config& c) { EXPECT_EQ(c.Endpoints.Messages, "/notify/{uid}"); }},
      {"empty fill-ins", R"({"user_agent":"","page_param":"","endpoints":{"featured":"","footprints":"","checkin":"","messages":"","search":""}})",
       nullptr, [](const Config& c) { EXPECT_EQ(c, DefaultConfig()); }},
      {"empty without fill-in stays", R"({"base_url":"","endpoints":{"topics":"","reply":"","send_message":""}})", nullptr,
       [](const Config& c) {
         // These settings have no fill-in, so an empty string in the file is kept as a real value.
         // The topic path is not in the file and keeps its default.
         EXPECT_EQ(c.BaseURL, "");
         EXPECT_EQ(c.Endpoints.Topics, "");
         EXPECT_EQ(c.Endpoints.Reply, "");
         EXPECT_EQ(c.Endpoints.SendMessage, "");
         EXPECT_EQ(c.Endpoints.Topic, "/topic/{id}");
       }},
      {"empty cookie takes env", R"({"cookie":""})", "sid=1", [](const Config& c) { EXPECT_EQ(c.Cookie, "sid=1"); }},
      {"nulls keep defaults", R"({"timeout_sec":null,"api_mode":null,"endpoints":null,"cookie":null})", nullptr,
       [](const Config& c) { EXPECT_EQ(c, DefaultConfig()); }},
      {"null document", "null", nullptr, [](const Config& c) { EXPECT_EQ(c, DefaultConfig()); }},
      {"unknown keys ignored", R"({"colour":"red","API_MODE":true,"endpoints":{"x":1}})", nullptr,
       [](const Config& c) { EXPECT_TRUE(c.APIMode); }},
      {"light background", R"({"light_background":true})", nullptr,
       [](const Config& c) { EXPECT_EQ(c.LightBackground, std::optional<bool>(true)); }},
      {"dark background", R"({"light_background":false})", nullptr,
       [](const Config& c) { EXPECT_EQ(c.LightBackground, std::optional<bool>(false)); }},
      {"background left to the terminal", R"({"light_background":null})", nullptr,
       [](const Config& c) { EXPECT_EQ(c.LightBackground, std::nullopt); }},
      {"no background member", R"({"api_mode":false})", nullptr,
       [](const Config& c) { EXPECT_EQ(c.LightBackground, std::nullopt); }},
      {"terminal browsers", R"({"terminal_browsers":["tuibrowse","/opt/web/bin/view"]})", nullptr,
       [](const Config& c) {
         EXPECT_EQ(c.TerminalBrowsers, (std::vector<std::string>{"tuibrowse", "/opt/web/bin/view"}));
       }},
      {"terminal browsers null", R"({"terminal_browsers":null})", nullptr,
       [](const Config& c) { EXPECT_TRUE(c.TerminalBrowsers.empty()); }},
      {"store off, no limit", R"({"store":false,"store_limit_mb":0})", nullptr,
       [](const Config& c) {
         EXPECT_FALSE(c.Store);
         // Here 0 is kept as a value of its own, unlike 0 for timeout_sec.
         EXPECT_EQ(c.StoreLimitMB, 0);
       }},
      {"no pictures kept", R"({"image_store_mb":0})", nullptr,
       [](const Config& c) {
         EXPECT_EQ(c.ImageStoreMB, 0);
         // The two limits are independent: setting the one for pictures to 0 leaves the other at
         // 64.
         EXPECT_EQ(c.StoreLimitMB, 64);
       }},
      {"pictures as cells, taller", R"({"images":"cells","image_rows":20})", nullptr,
       [](const Config& c) {
         EXPECT_EQ(c.Images, "cells");
         EXPECT_EQ(c.ImageRows, 20);
       }},
      {"pictures off", R"({"IMAGES":"off"})", nullptr, [](const Config& c) { EXPECT_EQ(c.Images, "off"); }},
      {"prefetch off", R"({"prefetch":false})", nullptr, [](const Config& c) { EXPECT_FALSE(c.Prefetch); }},
      {"a file from before the store keeps it on", R"({"api_mode":false,"light_background":false,"endpoints":{}})",
       nullptr,
       [](const Config& c) {
         EXPECT_TRUE(c.Store);
         EXPECT_EQ(c.StoreLimitMB, 64);
         EXPECT_EQ(c.ImageStoreMB, 64);
         EXPECT_EQ(c.Images, "auto");
         EXPECT_EQ(c.ImageRows, 12);
         EXPECT_TRUE(c.Prefetch);
       }},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be in place before LoadConfig runs, and is undone at the end of each round. In the rows
    // with nullptr it clears the variable, since a cookie from the caller's environment would
    // otherwise fill the empty one and break the comparison with the defaults.
    CookieEnv env(c.env);
    writeFile(dir / "config.json", c.file);
    auto r = LoadConfig(dir / "config.json");
    ASSERT_TRUE(r.status) << r.status.error().message;
    c.expect(r.config);
  }
}

// The first run (no file yet) takes the environment's cookie as any run does.
TEST(ConfigLoad, MissingFileTakesTheEnvironmentsCookie) {
  TempDir dir;
  {
    CookieEnv env("sid=1");
    auto r = LoadConfig(dir / "none.json");
    // A missing file is no error, whereas the next test expects one for a file that exists but is
    // empty.
    EXPECT_TRUE(r.status);
    Config want = DefaultConfig();
    want.Cookie = "sid=1";
    EXPECT_EQ(r.config, want);
  }
  // Created after the block has ended, so the guard for "sid=1" has already put the original value
  // back and this one saves the right thing.
  CookieEnv unset(nullptr);
  EXPECT_EQ(LoadConfig(dir / "none.json").config, DefaultConfig());
}

TEST(ConfigLoad, Errors) {
  // Types must match exactly: an integer setting refuses "5" and also 5.0, and a switch refuses 1.
  // Text after the closing brace is an error too. For image_rows the values 0 and 201 lie just
  // outside what is accepted, while 20 loads in the table above.
  const char* files[] = {R"({"timeout_sec":"5"})",         R"({"timeout_sec":5.0})", R"({"api_mode":1})",
                         R"({"light_background":"yes"})", R"({"endpoints":[]})",    R"({"endpoints":{"topic":3}})",
                         "{",                             "",                       "[]",
                         R"({"cookie":"a"} x)",            R"({"terminal_browsers":"w3m"})",
                         R"({"terminal_browsers":["w3m",1]})", R"({"store":"on"})",
                         R"({"store_limit_mb":"64"})", R"({"images":"sixels"})",
                         R"({"images":true})", R"({"image_rows":0})", R"({"image_rows":201})"};
  TempDir dir;
  for (const char* text : files) {
    SCOPED_TRACE(text);
    writeFile(dir / "config.json", text);
    auto r = LoadConfig(dir / "config.json");
    ASSERT_FALSE(r.status);
    EXPECT_FALSE(r.status.error().message.empty());
  }
  // Opening a path that exists but is a directory has to be told apart from a missing file, which
  // loads as the defaults.
  auto onDir = LoadConfig(dir.path());
  EXPECT_FALSE(onDir.status);
}

// A member of the wrong type does not stop the decoding: page_param comes after the bad
// timeout_sec and is still taken, while the timeout keeps its default of 20. So the config can
// hold usable values although the status is an error, and the message names the member at fault.
TEST(ConfigLoad, WrongTypeKeepsWhatDecoded) {
  TempDir dir;
  writeFile(dir / "config.json", R"({"cookie":"c","timeout_sec":"5","page_param":"page"})");
  auto r = LoadConfig(dir / "config.json");
  ASSERT_FALSE(r.status);
  EXPECT_NE(r.status.error().message.find("timeout_sec"), std::string::npos);
  EXPECT_EQ(r.config.Cookie, "c");
  EXPECT_EQ(r.config.PageParam, "page");
  EXPECT_EQ(r.config.TimeoutSec, 20);
}

// Both missing directories are created, and they and the file are open to the owner alone, since
// the file holds the cookie and the CSRF token.
TEST(ConfigSave, CreatesDirectoriesAndFileModes) {
  TempDir dir;
  const std::string path = dir / "a/b/config.json";
  ASSERT_TRUE(SaveConfig(path, DefaultConfig()));
  EXPECT_EQ(modeOf(dir / "a"), 0700u);
  EXPECT_EQ(modeOf(dir / "a/b"), 0700u);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(readFile(path), kDefaultFile);
}

TEST(ConfigSave, BareFileNameInWorkingDirectory) {
  TempDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // The results are kept in variables until the old directory is back. The working directory
  // belongs to the whole process, and an ASSERT that failed before the second chdir would leave
  // the later tests in the wrong place.
  const auto st = SaveConfig("config.json", DefaultConfig());
  const std::string text = readFile("config.json");
  ASSERT_EQ(chdir(old), 0);
  ASSERT_TRUE(st);
  EXPECT_EQ(text, kDefaultFile);
}

// The first half uses values that LoadConfig leaves alone, such as a timeout of -1, an empty
// base_url and a path with characters that get escaped, so the config comes back equal.
TEST(ConfigSave, RoundTripButForFillIns) {
  CookieEnv env(nullptr);
  TempDir dir;
  Config c = DefaultConfig();
  c.Cookie = "a=1; b=2";
  c.CSRFToken = "tok";
  c.TimeoutSec = -1;
  c.APIMode = true;
  c.BaseURL = "";
  c.Endpoints.Topics = "/latest?x=<1>&y=2";
  c.TerminalBrowsers = {"tuibrowse", "/opt/web browser/view"};
  ASSERT_TRUE(SaveConfig(dir / "c.json", c));
  auto r = LoadConfig(dir / "c.json");
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.config, c);

  // These two values do not survive the trip: on loading, "/notify" and 0 give way to the
  // defaults.
  c.Endpoints.Messages = "/notify";
  c.TimeoutSec = 0;
  ASSERT_TRUE(SaveConfig(dir / "c.json", c));
  r = LoadConfig(dir / "c.json");
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.config.Endpoints.Messages, "/user/{uid}?tab=notifications");
  EXPECT_EQ(r.config.TimeoutSec, 20);
}

TEST(ConfigSave, KeepsPermissionBitsAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir / "config.json";
  writeFile(path, "{}");
  // Differs from the 0600 of a newly created file, so finding 0640 afterwards shows that the old
  // file's mode was carried over.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(SaveConfig(path, DefaultConfig()));
  EXPECT_EQ(modeOf(path), 0640u);
  EXPECT_EQ(readFile(path), kDefaultFile);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(ConfigSave, ReplacesTheFileBehindASymlink) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0700), 0);
  const std::string real = dir / "real/config.json";
  writeFile(real, "{}");
  // The target is relative to the directory of the link, not to the working directory, so
  // SaveConfig has to resolve it from there.
  ASSERT_EQ(symlink("real/config.json", (dir / "link.json").c_str()), 0);
  ASSERT_TRUE(SaveConfig(dir / "link.json", DefaultConfig()));
  struct stat st {};
  // lstat looks at the link itself. stat would follow it and could not tell whether the link had
  // been replaced by a regular file.
  ASSERT_EQ(lstat((dir / "link.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile(real), kDefaultFile);
}

TEST(ConfigSave, FailedWriteLeavesOldFileIntact) {
  TempDir dir;
  const std::string path = dir / "config.json";
  const std::string old = R"({"cookie":"keep=me"})";
  writeFile(path, old);
  Config big = DefaultConfig();
  // 65536 bytes, far above the limit of 4096 set below, so the text cannot be written in full.
  big.Cookie = std::string(1 << 16, 'x');
  // A child process with a small file-size limit: the write fails half way, like a full disk.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default the signal ends a process that writes past its limit. When it is ignored, the
    // write returns an error that SaveConfig can report.
    signal(SIGXFSZ, SIG_IGN);
    // Set in the child only, because the parent still has files to write and a lowered hard limit
    // cannot be raised again without privileges.
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    // _exit skips destructors and exit handlers, so the child does not destroy its copy of dir or
    // run the test program's own ending. Code 3 stands for the expected failure of SaveConfig.
    _exit(SaveConfig(path, big) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(readFile(path), old);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // The failed attempt must also remove whatever it had written beside the old file.
  EXPECT_EQ(entries, 1);
}

// Two obstacles: a regular file where a parent directory is needed, and a directory where the file
// itself should go.
TEST(ConfigSave, DirectoryInTheWayIsAnError) {
  TempDir dir;
  writeFile(dir / "file", "x");
  EXPECT_FALSE(SaveConfig(dir / "file/config.json", DefaultConfig()));
  ASSERT_EQ(mkdir((dir / "config.json").c_str(), 0700), 0);
  EXPECT_FALSE(SaveConfig(dir / "config.json", DefaultConfig()));
}

TEST(ConfigSave, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  const std::string path = dir / "config.json";
  // Permission bits do not hold root back, so the body goes through runUnprivileged. It reports by
  // its return value: an empty string for success, otherwise a text that the failed comparison
  // prints.
  EXPECT_EQ(quorvan::testing::runUnprivileged(dir.path(), [&]() -> std::string {
              writeFile(path, "{}");
              if (chmod(path.c_str(), 0444) != 0) return "chmod failed";
              // The directory is writable, and a rename over a file asks for no permission on the
              // file itself. SaveConfig therefore has to find out on its own that the file is
              // read-only, and the message must read like a failed open.
              const Status st = SaveConfig(path, DefaultConfig());
              if (st) return "a read-only file was replaced";
              if (st.error().message != "open " + path + ": permission denied") return st.error().message;
              if (readFile(path) != "{}" || modeOf(path) != 0444) return "the file changed";
              return "";
            }),
            "");
}

TEST(ConfigSave, AWritableFileInALockedDirectoryIsWrittenInPlace) {
  TempDir dir;
  const std::string locked = dir / "locked";
  const std::string path = locked + "/config.json";
  EXPECT_EQ(quorvan::testing::runUnprivileged(dir.path(), [&]() -> std::string {
              if (mkdir(locked.c_str(), 0700) != 0) return "mkdir failed";
              // Writing in place has to shorten the file, or the old tail would remain after the
              // new text and the comparison below would fail.
              writeFile(path, std::string(5000, ' ') + "{}");  // longer than the new text
              chmod(path.c_str(), 0640);
              // With 0500 the directory can be entered, but no entry can be added or renamed in
              // it. That rules out a temporary file, while config.json itself can still be
              // written.
              if (chmod(locked.c_str(), 0500) != 0) return "chmod failed";
              const Status st = SaveConfig(path, DefaultConfig());
              const Status fresh = SaveConfig(locked + "/new.json", DefaultConfig());
              // Comes before the checks, which may return early, so that the directory can be
              // emptied and removed in each of those cases.
              chmod(locked.c_str(), 0700);
              if (!st) return st.error().message;
              if (readFile(path) != kDefaultFile) return "wrong content: " + readFile(path).substr(0, 40);
              if (modeOf(path) != 0640) return "mode changed";
              if (fresh) return "a new file appeared in a locked directory";
              if (fresh.error().message.find("permission denied") == std::string::npos) return fresh.error().message;
              return "";
            }),
            "");
}

TEST(ConfigSave, AHardLinkStaysALinkToTheSameFile) {
  TempDir dir;
  const std::string a = dir / "a.json";
  const std::string b = dir / "b.json";
  writeFile(a, "{}");
  ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
  struct stat before {};
  ASSERT_EQ(stat(a.c_str(), &before), 0);
  ASSERT_TRUE(SaveConfig(b, DefaultConfig()));
  struct stat after {};
  ASSERT_EQ(stat(b.c_str(), &after), 0);
  // The same inode and a link count of 2 show that the existing file was rewritten. Renaming a new
  // file over b.json would give b a new inode and leave the old text in a.json.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(readFile(a), kDefaultFile);
}

// A line break inside a header value would start another header, so such settings are refused on
// loading. The escapes in the raw strings are JSON escapes, so the check has to look at the
// decoded value.
TEST(ConfigLoad, HeaderValuesWithLineBreaksAreErrors) {
  TempDir dir;
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"user_agent":"a\r\nX-Evil: 1"})", "配置项 user_agent 含有换行或 NUL 字符，不能用作请求头"},
      {R"({"csrf_token":"t\n"})", "配置项 csrf_token 含有换行或 NUL 字符，不能用作请求头"},
      {R"({"csrf_token":"t\u0000"})", "配置项 csrf_token 含有换行或 NUL 字符，不能用作请求头"},
      {R"({"base_url":"https://x\r\n"})", "配置项 base_url 含有换行或 NUL 字符，不能用作请求头"},
  };
  for (const auto& c : cases) {
    writeFile(dir / "c.json", c.json);
    auto r = LoadConfig(dir / "c.json");
    ASSERT_FALSE(r.status) << c.json;
    EXPECT_EQ(r.status.error().message, c.want);
  }
  // A tab is a control character too, but it does not end a header line and is accepted.
  writeFile(dir / "c.json", R"({"user_agent":"agent\tone"})");
  EXPECT_TRUE(LoadConfig(dir / "c.json").status);
}

TEST(ConfigLoad, InvalidUTF8AndDeepNesting) {
  TempDir dir;
  CookieEnv env(nullptr);
  // FF can never occur in UTF-8 and becomes one U+FFFD. E4 B8 is the start of a three-byte
  // character cut off by the quote, and each of the two bytes is replaced on its own. Neither
  // makes the load fail.
  writeFile(dir / "c.json", "{\"cookie\":\"a=\xff\",\"page_param\":\"p\xe4\xb8\"}");
  auto r = LoadConfig(dir / "c.json");
  ASSERT_TRUE(r.status) << r.status.error().message;
  EXPECT_EQ(r.config.Cookie, "a=\uFFFD");
  EXPECT_EQ(r.config.PageParam, "p\uFFFD\uFFFD");

  // 100000 levels are far beyond the limit of 128 named in the message; without a limit, a reader
  // that calls itself for each level could run out of stack. The depth is reported, not the wrong
  // type of topics.
  writeFile(dir / "c.json", R"({"endpoints":{"topics":)" + std::string(100000, '[') + std::string(100000, ']') + "}}");
  r = LoadConfig(dir / "c.json");
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().message, "JSON 嵌套过深（超过 128 层）");
}

}  // namespace
}  // namespace quorvan::startup
