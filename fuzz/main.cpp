// The libFuzzer entry of one target, chosen when this file is compiled (QUORVAN_FUZZ_TARGET).
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quorvan::fuzz::QUORVAN_FUZZ_TARGET(data, size);
}
