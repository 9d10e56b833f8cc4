#include "parse/parse_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace quorvan::parse {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kMinBlock = 256 * 1024;
constexpr std::size_t kKeptBytes = 2 * 1024 * 1024;  // blocks kept for the next page

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

struct Mapping {
  void* data;
  std::size_t size;
};

// Blocks of finished pages, by thread: a list page or a short topic parses without a new
// mapping. Larger blocks go back to the system at once.
struct KeptBlocks {
  std::vector<Mapping> blocks;
  std::size_t bytes = 0;
  ~KeptBlocks() {
    for (const Mapping& b : blocks) munmap(b.data, b.size);
  }
};

KeptBlocks& kept() {
  thread_local KeptBlocks k;
  return k;
}

// A kept block of size to most bytes, or a new mapping of size; data is null when there is none.
Mapping mapBlock(std::size_t size, std::size_t most) {
  KeptBlocks& k = kept();
  for (std::size_t i = 0; i < k.blocks.size(); ++i) {
    if (k.blocks[i].size < size || k.blocks[i].size > most) continue;
    const Mapping b = k.blocks[i];
    k.bytes -= b.size;
    k.blocks.erase(k.blocks.begin() + static_cast<std::ptrdiff_t>(i));
    return b;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return {p == MAP_FAILED ? nullptr : p, size};
}

void unmapBlock(void* data, std::size_t size) {
  KeptBlocks& k = kept();
  if (k.bytes + size <= kKeptBytes) {
    k.blocks.push_back({data, size});
    k.bytes += size;
    return;
  }
  munmap(data, size);
}

}  // namespace

ParseArena::ParseArena(std::size_t first, std::size_t limit)
    : first_(roundUp(std::max(first, kMinBlock), kPage)), limit_(limit) {}

ParseArena::~ParseArena() {
  for (const Block& b : blocks_) unmapBlock(b.data, b.size);
}

bool ParseArena::grow(std::size_t n) {
  // A block of the first estimate, then blocks of at least a quarter of what is mapped, so a
  // page much larger than its estimate takes few of them.
  std::size_t size = blocks_.empty() ? first_ : std::max(kMinBlock, mapped_ / 4);
  size = roundUp(std::max(size, n), kPage);
  if (mapped_ + size > limit_) {
    size = roundUp(n, kPage);
    if (mapped_ + size > limit_) return false;
  }
  const Mapping b = mapBlock(size, limit_ - mapped_);
  if (!b.data) return false;
  blocks_.push_back({static_cast<char*>(b.data), b.size});
  mapped_ += b.size;
  cur_ = static_cast<char*>(b.data);
  end_ = cur_ + b.size;
  return true;
}

void* ParseArena::allocate(std::size_t n) {
  n = roundUp(std::max<std::size_t>(n, 1), 8);
  if (static_cast<std::size_t>(end_ - cur_) < n && !grow(n)) return nullptr;
  last_ = cur_;
  cur_ += n;
  used_ += n;
  return last_;
}

void ParseArena::release(void* p) {
  if (!p || p != last_) return;
  used_ -= static_cast<std::size_t>(cur_ - last_);
  cur_ = last_;
  last_ = nullptr;
}

}  // namespace quorvan::parse
