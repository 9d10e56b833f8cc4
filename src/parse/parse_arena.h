#pragma once
// Memory for one parsed page: the HTML parser's tree and the document built from it. The
// parser makes one allocation per node, attribute and text; taking them from a few large
// blocks by moving a pointer, and giving the blocks back all at once with the document, costs
// a fraction of malloc and free. The blocks have their pages mapped in one call when they are
// made (a page first written costs a fault, several microseconds on a virtual machine).
#include <cstddef>
#include <vector>

namespace quorvan::parse {

class ParseArena {
 public:
  // first: size of the first block (an estimate of the whole); limit: bytes never exceeded.
  ParseArena(std::size_t first, std::size_t limit);
  ~ParseArena();
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // 8-byte aligned memory, or nullptr when it would pass the limit or the system has none.
  void* allocate(std::size_t n);
  // Takes back the most recent allocation (a buffer that grew); other frees wait for the end.
  void release(void* p);

  template <class T>
  T* allocateArray(std::size_t n) {
    static_assert(alignof(T) <= 8);
    return static_cast<T*>(allocate(n * sizeof(T)));
  }

  std::size_t used() const { return used_; }     // bytes handed out (taken-back ones excluded)
  std::size_t mapped() const { return mapped_; }  // bytes of all blocks

 private:
  struct Block {
    char* data;
    std::size_t size;
  };
  bool grow(std::size_t n);

  std::vector<Block> blocks_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  char* last_ = nullptr;  // start of the most recent allocation
  std::size_t used_ = 0;
  std::size_t mapped_ = 0;
  std::size_t first_;
  std::size_t limit_;
};

}  // namespace quorvan::parse
