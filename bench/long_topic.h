#pragma once
// The long topic the frame benchmarks draw: floors of about three lines (300 cells) each with a
// link, by 97 authors, from minutes to weeks old.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

namespace quorvan::bench {

inline std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline std::vector<core::Post> longTopicFloors(int floors) {
  const std::int64_t now = nowSeconds();
  std::string text;
  for (int k = 0; k < 12; ++k) text += "支持 Cookie 会话和保护站点，";
  std::vector<core::Post> posts;
  posts.reserve(static_cast<std::size_t>(floors));
  for (int i = 0; i < floors; ++i) {
    core::Post p;
    p.ID = std::to_string(i + 1);
    p.Author = "user" + std::to_string(i % 97);
    p.AuthorID = std::to_string(1000 + i % 97);
    p.Floor = i + 1;
    p.Content = text + "见 /topic/" + std::to_string(i) + "?floor=2 。";
    p.CreatedAt.sec = now - static_cast<std::int64_t>(i) * 1800;
    p.CreatedAt.set = true;
    posts.push_back(std::move(p));
  }
  return posts;
}

}  // namespace quorvan::bench
