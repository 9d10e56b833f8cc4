#pragma once
// Test helpers: a frame cut into its rows (by the cursor-position sequences that start them),
// and records built in memory.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.h"
#include "core/utf8text.h"
#include "term/layout.h"
#include "term/screen_control.h"
#include "print_state.h"

namespace quorvan::testing {

// The frame of the state as it stands: the layout step first, as render does.
inline std::string frameOf(app::App& a) {
  a.layout();
  return a.frame();
}

// A frame as written, inside synchronized output.
inline std::string synced(std::string_view f) {
  return std::string(term::kSyncBegin).append(f).append(term::kSyncEnd);
}

// A write without the synchronized output around it.
inline std::string_view unsynced(std::string_view f) {
  if (f.starts_with(term::kSyncBegin.view()) && f.ends_with(term::kSyncEnd.view())) {
    f.remove_prefix(term::kSyncBegin.size());
    f.remove_suffix(term::kSyncEnd.size());
  }
  return f;
}

// Row number -> the bytes written after "\x1b[<row>;1H" up to the next such sequence.
inline std::map<int, std::string> frameRows(std::string_view f) {
  f = unsynced(f);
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

// For each cell of a drawn row, whether it shows in reverse video, as a terminal would draw
// it: SGR 7 sets reverse video, SGR 0 (or an empty SGR) and 27 clear it; other sequences
// (other SGRs, OSC 8 links, erase to the end) draw nothing.
inline std::vector<bool> reverseCells(std::string_view row) {
  std::vector<bool> cells;
  bool reverse = false;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < row.size() && !(row[j] >= 0x40 && row[j] <= 0x7E)) ++j;
      if (j < row.size() && row[j] == 'm') {
        std::string_view params = row.substr(i + 2, j - i - 2);
        if (params.empty()) reverse = false;
        for (std::size_t p = 0; p <= params.size();) {
          std::size_t semi = params.find(';', p);
          if (semi == std::string_view::npos) semi = params.size();
          const std::string_view n = params.substr(p, semi - p);
          if (n == "0") reverse = false;
          if (n == "7") reverse = true;
          if (n == "27") reverse = false;
          p = semi + 1;
        }
      }
      i = j + 1;
      continue;
    }
    if (row[i] == '\x1b') {
      i = term::skipANSI(row, i);
      continue;
    }
    const auto r = decodeRune(row, i);
    for (int w = term::runeWidth(r.cp); w > 0; --w) cells.push_back(reverse);
    i += r.len;
  }
  return cells;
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

inline app::App sizedApp(std::int64_t width, std::int64_t height) {
  app::App a;
  a.width = width;
  a.height = height;
  return a;
}

}  // namespace quorvan::testing
