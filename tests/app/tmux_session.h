#pragma once
// Drives the real binary in a detached tmux pane for end-to-end tests: a private tmux server
// per session, keys sent literally, the screen read back with capture-pane, the raw output
// logged with pipe-pane. Every wait is bounded.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/files.h"

namespace quorvan::testing {

inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a shell command and returns its standard output.
inline std::string commandOutput(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

inline bool tmuxAvailable() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The line of a captured screen that contains text, or the empty text.
inline std::string lineWith(const std::string& screen, const std::string& text) {
  const std::size_t p = screen.find(text);
  if (p == std::string::npos) return "";
  std::size_t b = screen.rfind('\n', p);
  b = b == std::string::npos ? 0 : b + 1;
  return screen.substr(b, screen.find('\n', p) - b);
}

class TmuxSession {
 public:
  // Starts `program` (a shell command line) in an 80x24 pane. The program waits until the raw
  // output log is attached, then runs; after it ends the pane shows whether the terminal modes
  // came back as they were ("TTY-RESTORED") and the exit status ("EXIT:n").
  TmuxSession(const std::filesystem::path& dir, const std::string& program, int cols = 80, int rows = 24)
      : dir_(dir) {
    static int counter = 0;
    socket_ = "quorvan-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const auto script = dir_ / "run.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "while [ ! -e " << shellQuote((dir_ / "go").string()) << " ]; do sleep 0.02; done\n"
                          << "before=$(stty -g)\n"
                          << program << "\n"
                          << "code=$?\n"
                          << "after=$(stty -g)\n"
                          << "if [ \"$before\" = \"$after\" ]; then echo TTY-RESTORED; else echo TTY-CHANGED; fi\n"
                          << "echo EXIT:$code\n"
                          << "exec sleep 600\n";
    tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " -s main " +
         shellQuote("sh " + shellQuote(script.string())));
    tmux("pipe-pane -o -t main " + shellQuote("cat >> " + shellQuote(log().string())));
    std::ofstream(dir_ / "go") << "";
  }
  ~TmuxSession() { tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string tmux(const std::string& args) const {
    return commandOutput("tmux -u -f /dev/null -L " + socket_ + " " + args + " 2>/dev/null");
  }
  // The screen as text; with attributes, SGR sequences mark colours and reverse video.
  std::string screen(bool attributes = false) const {
    return tmux(std::string("capture-pane -p ") + (attributes ? "-e " : "") + "-t main");
  }
  std::string display(const std::string& format) const {
    std::string s = tmux("display -p -t main " + shellQuote(format));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void type(const std::string& literal) const { tmux("send-keys -t main -l " + shellQuote(literal)); }
  void press(const std::string& keyName) const { tmux("send-keys -t main " + keyName); }
  std::string rawOutput() const { return readFile(log()); }

  // Polls the screen until pred holds or the time runs out; returns the last screen seen. The
  // limit only ends a run that went wrong, so it is long enough for a loaded machine.
  bool waitFor(const std::function<bool(const std::string&)>& pred, std::string* last = nullptr,
               std::chrono::milliseconds timeout = std::chrono::seconds(30), bool attributes = false) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string s;
    for (;;) {
      s = screen(attributes);
      if (pred(s)) break;
      if (std::chrono::steady_clock::now() > end) {
        if (last) *last = s;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    if (last) *last = s;
    return true;
  }
  bool waitForText(const std::string& text, std::string* last = nullptr) const {
    return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, last);
  }

 private:
  std::filesystem::path log() const { return dir_ / "pane.log"; }
  std::filesystem::path dir_;
  std::string socket_;
};

}  // namespace quorvan::testing
