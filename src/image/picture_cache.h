#pragma once
// What pictures became, kept in memory while they may be drawn again (a topic scrolled back
// and forth), by address, content width and way of drawing; the least recently used give way
// past a budget of bytes and a number of entries. Used by the run loop's thread only (the
// worker hands its results over in completions). A change that the key does not hold (the
// terminal's cell size, image_rows) calls for clear().
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "image/render.h"

namespace quorvan::image {

struct PictureKey {
  std::string url;
  int width = 0;  // the content width the box was made for
  DrawMode mode = DrawMode::cellsDirect;
  bool operator==(const PictureKey&) const = default;
};

class PictureCache {
 public:
  PictureCache() : PictureCache(std::size_t{32} << 20, 512) {}
  PictureCache(std::size_t maxBytes, std::size_t maxEntries);

  // The picture kept under key, now the most recently used; null when there is none.
  std::shared_ptr<const Rendered> find(const PictureKey& key);
  // Keeps the picture under key (replacing what was there), then lets the least recently used
  // go until the budget holds; a picture larger than the whole budget is not kept.
  void put(const PictureKey& key, std::shared_ptr<const Rendered> picture);
  void clear();

  std::size_t size() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  struct KeyHash {
    std::size_t operator()(const PictureKey& k) const;
  };
  struct Entry {
    PictureKey key;
    std::shared_ptr<const Rendered> picture;
    std::size_t bytes = 0;
  };
  void drop(std::list<Entry>::iterator it);

  std::size_t maxBytes_;
  std::size_t maxEntries_;
  std::size_t bytes_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<PictureKey, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace quorvan::image
