#pragma once
// What the topic view keeps between frames: every post's header and wrapped body, built for
// one content width and one base URL. A long topic is tens of thousands of lines and the
// screen is rebuilt on every key, so a post is wrapped again only when it changed.
#include <cstdint>
#include <string>
#include <vector>

#include "app/reltime.h"
#include "core/records.h"

namespace quorvan::app {

struct PostLinesCache {
  struct Entry {
    core::Post post;  // the post the lines below were built from
    bool hasHeader = false;
    RelTimeKey age;
    std::string header;
    bool hasBody = false;
    std::vector<std::string> body;
  };
  std::int64_t width = -1;  // content width the entries were built for
  std::string base;         // base URL the links were built with
  std::vector<Entry> entries;
};

}  // namespace quorvan::app
