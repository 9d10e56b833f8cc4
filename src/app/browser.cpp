// The browser: choosing its command, and starting it on the lent terminal or detached.
#include "app/browser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ascii_case.h"

extern char** environ;

namespace quorvan::app {

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpaceOrTab(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !isSpaceOrTab(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The words of the first entry of a colon-separated list that has any.
std::vector<std::string_view> firstEntry(std::string_view list) {
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(':', start);
    if (end == std::string_view::npos) end = list.size();
    auto w = words(list.substr(start, end - start));
    if (!w.empty()) return w;
    start = end + 1;
  }
  return {};
}

// The word with "%s" replaced by the link and "%%" by "%"; found tells whether a "%s" was there.
std::string substitute(std::string_view word, std::string_view link, bool& found) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '%' && i + 1 < word.size() && (word[i + 1] == 's' || word[i + 1] == '%')) {
      if (word[i + 1] == 's') {
        out += link;
        found = true;
      } else {
        out += '%';
      }
      ++i;
      continue;
    }
    out += word[i];
  }
  return out;
}

std::string_view baseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<char*> argvOf(const BrowserCommand& c) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(c.program.c_str()));
  for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

Error cannotStart(const BrowserCommand& c, int err, std::string_view role = "浏览器") {
  return Error{"无法启动" + std::string(role) + " " + c.program + ": " + std::strerror(err)};
}

// The spawn settings of one program, undone when they go.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Nothing of this process's open files reaches the browser but the standard three.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// SIGINT and SIGQUIT ignored for as long as it lives; the dispositions before it come back.
class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < 2; ++i) saved_[i] = ::sigaction(kSignals[i], &ignore, &before_[i]) == 0;
  }
  ~KeyboardSignalsIgnored() {
    for (std::size_t i = 0; i < 2; ++i) {
      if (saved_[i]) ::sigaction(kSignals[i], &before_[i], nullptr);
    }
  }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

  // The signals that a child should find at their default: those this process did not ignore
  // before (a handler of its own would have gone back to the default at exec anyway).
  sigset_t defaultsForChild() const {
    sigset_t set;
    sigemptyset(&set);
    for (std::size_t i = 0; i < 2; ++i) {
      if (!saved_[i] || before_[i].sa_handler != SIG_IGN) sigaddset(&set, kSignals[i]);
    }
    return set;
  }

 private:
  static constexpr int kSignals[2] = {SIGINT, SIGQUIT};
  struct sigaction before_[2] {};
  bool saved_[2]{};
};

Status exitStatus(std::string_view role, std::string_view shown, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string why = "abnormal end";
  if (WIFEXITED(status)) why = "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) why = std::string("signal: ") + strsignal(WTERMSIG(status));
  return fail(std::string(role) + " " + std::string(shown) + " 出错: " + why);
}

}  // namespace

bool isWebLink(std::string_view link) {
  const std::string lower = lowerASCII(link.substr(0, 8));
  return (lower.starts_with("http://") && link.size() > 7) || (lower.starts_with("https://") && link.size() > 8);
}

BrowserCommand browserCommand(const BrowserSettings& settings, std::string_view link) {
  BrowserCommand c;
  const std::string variable = settings.browserVariable.value_or("");
  const auto w = firstEntry(variable);
  if (w.empty()) {
    c.program = kDefaultBrowser;
    c.args = {std::string(link)};
    return c;
  }
  c.program = w.front();
  bool placed = false;
  for (std::size_t i = 1; i < w.size(); ++i) c.args.push_back(substitute(w[i], link, placed));
  if (!placed) c.args.emplace_back(link);
  const std::string_view name = baseName(c.program);
  const auto named = [&](std::string_view p) { return p == c.program || p == name; };
  c.terminal = std::ranges::any_of(kKnownTerminalBrowsers, named) ||
               std::ranges::any_of(settings.terminalPrograms, [&](const std::string& p) { return named(p); });
  return c;
}

Status runTerminalBrowser(const BrowserCommand& c, const LendTerminal& lend) {
  return runTerminalProgram(c, lend, "浏览器", c.program);
}

Status runTerminalProgram(const BrowserCommand& c, const LendTerminal& lend, std::string_view role,
                          std::string_view shown) {
  // Ignored before the terminal goes back to its own modes, where Ctrl+C sends SIGINT again,
  // and until it is taken over once more.
  const KeyboardSignalsIgnored ignored;
  Status result;
  const auto run = [&] {
    SpawnSetup s;
    // The browser stays in this process group, the terminal's foreground: the keys' signals
    // reach it (at their default, unless this process was started with them ignored).
    const sigset_t defaults = ignored.defaultsForChild();
    posix_spawnattr_setsigdefault(&s.attr, &defaults);
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv = argvOf(c);
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, c.program.c_str(), &s.actions, &s.attr, argv.data(), environ);
    if (err != 0) {
      result = std::unexpected(cannotStart(c, err, role));
      return;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        result = fail("wait: " + std::string(std::strerror(errno)));
        return;
      }
    }
    result = exitStatus(role, shown, status);
  };
  if (lend) {
    lend(run);
  } else {
    run();
  }
  return result;
}

Status startDetachedBrowser(const BrowserCommand& c) {
  // Everything the intermediate process needs is made before it exists: it only starts the
  // browser and exits with the error number (0 when the browser started).
  SpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&s.actions, 1, 2);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv = argvOf(c);

  const pid_t middle = ::fork();
  if (middle < 0) return std::unexpected(cannotStart(c, errno));
  if (middle == 0) {
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, c.program.c_str(), &s.actions, &s.attr, argv.data(), environ);
    ::_exit(std::clamp(err, 0, 255));
  }
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return fail("wait: " + std::string(std::strerror(errno)));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return std::unexpected(cannotStart(c, WEXITSTATUS(status)));
  return fail("无法启动浏览器 " + c.program);
}

}  // namespace quorvan::app
