#pragma once
// Test helpers: a frame cut into its rows (by the cursor-position sequences that start them),
// and records built in memory.
#include <map>
#include <string>
#include <string_view>

#include "app/state.h"
#include "print_state.h"

namespace quorvan::app::testing {

// Row number -> the bytes written after "\x1b[<row>;1H" up to the next such sequence.
inline std::map<int, std::string> frameRows(std::string_view f) {
  std::map<int, std::string> rows;
  int current = 0;
  std::size_t i = 0;
  std::string text;
  auto flush = [&] {
    if (current > 0) rows[current] = text;
    text.clear();
  };
  while (i < f.size()) {
    if (f[i] == '\x1b' && i + 1 < f.size() && f[i + 1] == '[') {
      std::size_t j = i + 2;
      int row = 0;
      while (j < f.size() && f[j] >= '0' && f[j] <= '9') row = row * 10 + (f[j++] - '0');
      if (j > i + 2 && f.substr(j, 3) == ";1H") {
        flush();
        current = row;
        i = j + 3;
        continue;
      }
    }
    text.push_back(f[i++]);
  }
  flush();
  return rows;
}

inline core::Topic topicRec(std::string id, std::string title, std::string author, std::string category,
                              std::int64_t replies = 0) {
  core::Topic t;
  t.ID = std::move(id);
  t.Title = std::move(title);
  t.Author = std::move(author);
  t.Category = std::move(category);
  t.Replies = replies;
  return t;
}

inline core::Post postRec(std::string author, std::string authorID, std::int64_t floor, std::string content) {
  core::Post p;
  p.Author = std::move(author);
  p.AuthorID = std::move(authorID);
  p.Floor = floor;
  p.Content = std::move(content);
  return p;
}

inline App sizedApp(std::int64_t width, std::int64_t height) {
  App a;
  a.width = width;
  a.height = height;
  return a;
}

}  // namespace quorvan::app::testing
