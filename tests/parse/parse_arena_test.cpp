/*
 * Checks the promises ParseArena makes to its callers: blocks are aligned and stay in place, only
 * the latest one can be taken back, and the mapped total stays within the limit given as the
 * second constructor argument.
 */
#include "parse/parse_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvan::parse {
namespace {

TEST(ParseArena, AlignedDistinctAndWritable) {
  ParseArena arena(4096, 1 << 24);
  std::vector<char*> blocks;
  for (std::size_t n : {1u, 7u, 8u, 13u, 100u, 5000u, 300000u, 3u}) {
    char* p = static_cast<char*>(arena.allocate(n));
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << n;
    std::memset(p, static_cast<int>(n & 0x7f), n);
    blocks.push_back(p);
  }
  // Larger than the first block: further blocks, and nothing written before moved.
  EXPECT_GT(arena.mapped(), 300000u);
  // The fill value is the size modulo 128: 100 stays 100, and 300000 gives 96.
  EXPECT_EQ(blocks[4][99], 100);
  EXPECT_EQ(blocks[6][299999], static_cast<char>(300000 & 0x7f));
}

TEST(ParseArena, TakesBackOnlyTheLatestAllocation) {
  ParseArena arena(4096, 1 << 20);
  void* a = arena.allocate(64);
  void* b = arena.allocate(64);
  const std::size_t used = arena.used();
  arena.release(a);  // not the latest: kept until the arena goes
  EXPECT_EQ(arena.used(), used);
  arena.release(b);
  EXPECT_EQ(arena.used(), used - 64);
  // The space taken back is handed out again at the same address, so a failed release of the older
  // block costs its 64 bytes.
  EXPECT_EQ(arena.allocate(64), b);
  arena.release(nullptr);
}

TEST(ParseArena, LimitIsNeverPassed) {
  ParseArena arena(4096, 64 * 1024);
  std::size_t got = 0;
  while (arena.allocate(1000)) got += 1000;
  EXPECT_LE(arena.mapped(), 64u * 1024);
  // With 1000 bytes a time, at least 50 allocations must succeed before the limit stops them.
  EXPECT_GE(got, 48u * 1024);
  EXPECT_EQ(arena.allocate(1 << 20), nullptr);
}

}  // namespace
}  // namespace quorvan::parse
