#pragma once
// What the topic view keeps between frames: every post's text wrapped to the content width
// (so its line count and the place of every header are known), and the finished lines of the
// posts that have been on screen. A long topic is tens of thousands of lines and the screen
// is drawn on every key, so a frame finishes only the lines it shows.
#include <cstdint>
#include <string>
#include <vector>

#include "app/palette.h"
#include "app/pictures.h"
#include "app/reltime.h"
#include "core/records.h"

namespace quorvan::app {

struct PostLinesCache {
  struct Entry {
    core::Post post;                   // the post the lines below were built from
    const char* textAt = nullptr;      // where the post's text was when it was wrapped
    bool wrapped = false;
    std::vector<std::string> wrappedText;  // its paragraphs, links marked, wrapped
    std::vector<PictureAnchor> anchors;    // its pictures, after the lines of their captions
    std::vector<int> pictureRows;          // the rows each picture takes now (0 until it is in)
    std::int64_t rows = 0;                 // text lines and picture rows
    bool finished = false;
    std::vector<std::string> body;     // the shown lines: bar, text, pictures
    // For each line of body: the picture (index of anchors) whose first row it is, else -1.
    std::vector<int> pictureStart;
    bool hasHeader = false;
    RelTimeKey age;
    std::string header;
  };
  std::int64_t width = -1;  // content width the entries were built for
  std::string base;         // base URL the links were built with
  Palette palette;          // colours the headers were built with
  std::uint64_t revision = 0;   // postsRevision when every post was last compared in full
  bool everChecked = false;
  std::uint64_t pictureRevision = 0;  // PictureState::revision the picture rows were counted at
  std::vector<Entry> entries;
  std::vector<std::int64_t> starts;  // line of each post's header
  std::int64_t lines = 0;            // lines of the whole view
  // Made for each frame: the clock reading the ages are told from, the title, facts and rule,
  // the empty-topic line, and the selected post's header.
  core::Time now;
  std::string head[4];
  std::string selected;
  std::int64_t selectedFor = -1;
};

}  // namespace quorvan::app
