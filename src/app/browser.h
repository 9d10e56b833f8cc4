#pragma once
// Opening a link in the user's browser: which program with which arguments ($BROWSER, else
// xdg-open), whether it needs the terminal, and starting it: a terminal browser runs on the
// lent terminal and is waited for, a graphical one is started detached.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace quorvan::app {

// What the launch hands over for the browser key: the BROWSER environment variable (nullopt
// when unset) and the programs that the configuration names as terminal browsers.
struct BrowserSettings {
  std::optional<std::string> browserVariable;
  std::vector<std::string> terminalPrograms;
};

// The browsers known to run in the terminal, by the name of their program.
inline constexpr std::string_view kKnownTerminalBrowsers[] = {"lynx", "w3m", "elinks", "links"};

// The program used when BROWSER names none.
inline constexpr std::string_view kDefaultBrowser = "xdg-open";

struct BrowserCommand {
  std::string program;            // searched in PATH unless it holds a "/"
  std::vector<std::string> args;  // the link among them
  bool terminal = false;          // needs the terminal: it gets it and is waited for
  bool operator==(const BrowserCommand&) const = default;
};

// The command that opens link. BROWSER, when it names a program: the first entry of a
// colon-separated list, cut into words at blanks and tabs (no quoting, no shell); the first
// word is the program, the others its arguments, where "%s" stands for the link and "%%" for
// "%"; without a "%s" the link comes last. Otherwise xdg-open with the link. The program is a
// terminal browser when its name (the word, or its last path component) is one of
// kKnownTerminalBrowsers or of the configured terminal programs.
BrowserCommand browserCommand(const BrowserSettings& settings, std::string_view link);

// Only http and https links go to a browser: anything else (another scheme, a path, a word
// that a program would take for an option) is refused.
bool isWebLink(std::string_view link);

// How a terminal browser gets the terminal and gives it back (Terminal::lend); not set, it
// runs on the terminal as it is.
using LendTerminal = std::function<void(const std::function<void()>& away)>;

// Runs a terminal browser on this process's terminal (standard input, output and error) and
// waits for it. Meanwhile the terminal's interrupt and quit keys reach the browser and not this
// process: SIGINT and SIGQUIT are ignored here until it ends, as system() does. An error when it
// cannot be started, exits with a status other than 0, or dies of a signal.
Status runTerminalBrowser(const BrowserCommand& c, const LendTerminal& lend);
// The same for any program that needs the terminal (an editor): role and shown name it in the
// errors ("编辑器 vi 出错: exit status 1").
Status runTerminalProgram(const BrowserCommand& c, const LendTerminal& lend, std::string_view role,
                          std::string_view shown);

// Starts a graphical browser detached: in a session of its own, its standard streams on the
// null device, never a child of this process (an intermediate process starts it and exits at
// once, so nothing is left to wait for). An error when it cannot be started.
Status startDetachedBrowser(const BrowserCommand& c);

}  // namespace quorvan::app
