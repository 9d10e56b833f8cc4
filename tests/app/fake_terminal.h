#pragma once
// A terminal in memory for front-end tests: frames are collected, bursts are queued in advance.
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <string>
#include <utility>

#include "app/state.h"
#include "term/fd_input.h"
#include "print_state.h"
#include "support/terminal_model.h"

namespace quorvan::testing {

// One input of the fake: a burst of bytes, or a change of the window size (read as the
// resize notice, after which the fake reports the new size).
struct FakeInput {
  std::string bytes;
  std::optional<std::pair<int, int>> resize;  // columns, rows

  FakeInput(std::string b) : bytes(std::move(b)) {}
  FakeInput(std::string_view b) : bytes(b) {}
  FakeInput(const char* b) : bytes(b) {}
  static FakeInput resizeTo(int cols, int rows) {
    FakeInput in("");
    in.resize = std::pair<int, int>{cols, rows};
    return in;
  }
};

struct FakeTerminal {
  std::string written;              // everything written, in order
  std::vector<std::string> writes;  // one entry per write
  std::deque<FakeInput> bursts;     // input still to come; empty means end of input
  std::vector<std::size_t> reads;   // the buffer size of every read, in order
  bool lastReadFull = false;
  int cols = 80;
  int rows = 24;
  // Frames write only what changed: the writes replayed on a terminal of the window's size (a
  // new one when the size changes), and the screen's text after each write.
  std::shared_ptr<TerminalModel> model;
  std::pair<int, int> modelSize;
  std::vector<std::string> screens;

  // Whether any screen the writes left showed text on one of its rows.
  bool shown(std::string_view text) const {
    for (const std::string& screen : screens)
      if (screen.find(text) != std::string::npos) return true;
    return false;
  }

  term::Terminal seam() {
    term::Terminal t;
    t.write = [this](std::string_view s) {
      written.append(s);
      writes.emplace_back(s);
      if (!model || modelSize != std::pair<int, int>{cols, rows}) {
        model = std::make_shared<TerminalModel>(cols, rows);
        modelSize = {cols, rows};
      }
      model->feed(s);
      screens.push_back(model->screenText());
    };
    // A burst longer than the reader's buffer comes in pieces, as from the real terminal.
    t.readBurst = [this](std::size_t max) -> Result<term::Input> {
      reads.push_back(max);
      if (bursts.empty()) return fail("EOF");
      FakeInput& next = bursts.front();
      if (next.resize) {
        std::tie(cols, rows) = *next.resize;
        bursts.pop_front();
        return term::Input{"", true};
      }
      lastReadFull = next.bytes.size() >= max;
      if (next.bytes.size() > max) {
        term::Input piece{next.bytes.substr(0, max), false};
        next.bytes.erase(0, max);
        return piece;
      }
      term::Input in{std::move(next.bytes), false};
      bursts.pop_front();
      return in;
    };
    // The decoder's wait for the rest of a cut-off key: after a read that filled the buffer the
    // rest is there at once; an input queued after a short read was typed later, a key of its own.
    t.inputWithin = [this](std::chrono::nanoseconds) { return !bursts.empty() && lastReadFull; };
    t.size = [this] { return std::pair<int, int>{cols, rows}; };
    return t;
  }

  // The seam with a keyboard beside the queued bursts: a descriptor (the reading end of a pipe)
  // for what another thread types while the front end is busy (a site's handler, once the
  // request has reached it). Whatever waits there is read first; the queued bursts come when
  // nothing does, as before.
  term::Terminal seamWithKeyboard(int fd) {
    term::Terminal t = seam();
    const term::Terminal keyboard = term::inputOn(fd);
    const auto typed = [fd] { return term::fdReady(fd, std::chrono::nanoseconds(0)); };
    t.readBurst = [typed, keyboard, queued = t.readBurst](std::size_t max) {
      return typed() ? keyboard.readBurst(max) : queued(max);
    };
    t.inputWithin = [typed, queued = t.inputWithin](std::chrono::nanoseconds wait) { return typed() || queued(wait); };
    return t;
  }
};

// A front end on the given client, drawing into fake, sized from it.
inline app::App testApp(client::Client& c, FakeTerminal& fake) {
  app::App a = app::New(c);
  a.term = fake.seam();
  a.refreshSize();
  return a;
}

inline core::Topic topicNamed(std::string id, std::string title) {
  core::Topic t;
  t.ID = std::move(id);
  t.Title = std::move(title);
  return t;
}

}  // namespace quorvan::testing
