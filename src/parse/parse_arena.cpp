#include "parse/parse_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace quorvan::parse {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kMinBlock = 64 * 1024;

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Maps the pages of a fresh block in one call instead of one fault per page as the parser
// first writes each (a kernel without it just leaves them to the faults).
void prefault(char* data, std::size_t size) {
  const auto start = roundUp(reinterpret_cast<std::uintptr_t>(data), kPage);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / kPage * kPage;
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

}  // namespace

ParseArena::ParseArena(std::size_t first, std::size_t limit)
    : first_(roundUp(std::max(first, kMinBlock), kPage)), limit_(limit) {}

ParseArena::~ParseArena() {
  // Back to the C allocator, whose next allocations (the records, the screen lines) reuse
  // these pages instead of faulting in new ones.
  for (const Block& b : blocks_) std::free(b.data);
}

bool ParseArena::grow(std::size_t n) {
  // A block of the first estimate, then blocks of an eighth of what is there, so a page
  // larger than its estimate takes few of them and one smaller wastes little.
  std::size_t size = blocks_.empty() ? first_ : std::max(kMinBlock, mapped_ / 8);
  size = roundUp(std::max(size, n), kPage);
  if (mapped_ + size > limit_) {
    size = roundUp(n, kPage);
    if (mapped_ + size > limit_) return false;
  }
  char* data = static_cast<char*>(std::malloc(size));
  if (!data) return false;
  prefault(data, size);
  blocks_.push_back({data, size});
  mapped_ += size;
  // malloc gives 16-byte alignment: every allocation here stays 8-byte aligned.
  cur_ = data;
  end_ = data + size;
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
