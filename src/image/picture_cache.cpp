// The least-recently-used cache of drawn pictures.
#include "image/picture_cache.h"

#include <functional>

namespace quorvan::image {

// Pairs a list ordered by recency with a hash index of iterators into it, so a hit moves to the
// front and eviction takes from the back without a search. The list, the index and bytes_ must
// change together, as drop does for one entry.
std::size_t PictureCache::KeyHash::operator()(const PictureKey& k) const {
  std::size_t h = std::hash<std::string>{}(k.url);
  h ^= std::hash<int>{}(k.width) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= std::hash<int>{}(static_cast<int>(k.mode)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

PictureCache::PictureCache(std::size_t maxBytes, std::size_t maxEntries) : maxBytes_(maxBytes), maxEntries_(maxEntries) {}

std::shared_ptr<const Rendered> PictureCache::find(const PictureKey& key) {
  const auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  // Splicing relinks the node without invalidating iterators, so the index needs no update.
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->picture;
}

void PictureCache::put(const PictureKey& key, std::shared_ptr<const Rendered> picture) {
  // emplace would not overwrite an existing key, so the old entry goes first, even when the new
  // picture is null.
  if (const auto it = index_.find(key); it != index_.end()) drop(it->second);
  if (!picture) return;
  const std::size_t size = picture->bytes() + key.url.size();
  if (size > maxBytes_ || maxEntries_ == 0) return;
  entries_.push_front(Entry{key, std::move(picture), size});
  index_.emplace(key, entries_.begin());
  bytes_ += size;
  while (bytes_ > maxBytes_ || entries_.size() > maxEntries_) drop(std::prev(entries_.end()));
}

void PictureCache::clear() {
  index_.clear();
  entries_.clear();
  bytes_ = 0;
}

void PictureCache::drop(std::list<Entry>::iterator it) {
  bytes_ -= it->bytes;
  // The key lives in the list node, so the index is erased before the node.
  index_.erase(it->key);
  entries_.erase(it);
}

}  // namespace quorvan::image
