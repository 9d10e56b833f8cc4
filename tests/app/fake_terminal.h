#pragma once
// A terminal in memory for front-end tests: frames are collected, bursts are queued in advance.
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "app/state.h"
#include "print_state.h"

namespace quorvan::app::testing {

struct FakeTerminal {
  std::string written;              // everything written, in order
  std::vector<std::string> writes;  // one entry per write
  std::deque<std::string> bursts;   // input still to come; empty means end of input
  int cols = 80;
  int rows = 24;

  term::Terminal seam() {
    term::Terminal t;
    t.write = [this](std::string_view s) {
      written.append(s);
      writes.emplace_back(s);
    };
    t.readBurst = [this]() -> Result<std::string> {
      if (bursts.empty()) return fail("EOF");
      std::string b = std::move(bursts.front());
      bursts.pop_front();
      return b;
    };
    t.size = [this] { return std::pair<int, int>{cols, rows}; };
    return t;
  }
};

// A front end on the given client, drawing into fake, sized from it.
inline App testApp(client::Client& c, FakeTerminal& fake) {
  App a = New(c);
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

}  // namespace quorvan::app::testing
