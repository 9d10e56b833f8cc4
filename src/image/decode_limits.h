#pragma once
// How far a picture from the network is taken before it is refused, and the seams a decode
// is run with: the processor-time clock and the caller's stop request.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorvan::image {

struct DecodeLimits {
  std::size_t maxEncodedBytes = std::size_t{8} << 20;
  int maxSide = 65535;
  std::int64_t maxPixels = 50'000'000;
  // What a decoder may hold besides its rows and the result: libjpeg's buffers (the whole
  // picture's coefficients for a progressive JPEG), libwebp's planes for a lossless picture or
  // an alpha channel.
  std::size_t maxWorkingBytes = std::size_t{64} << 20;
  // Processor time for one decode, measured from its start.
  std::chrono::nanoseconds cpuTime = std::chrono::seconds(1);
};

// This thread's processor time (CLOCK_THREAD_CPUTIME_ID).
std::chrono::nanoseconds threadCpuTime();

struct DecodeOptions {
  DecodeLimits limits;
  // The processor-time clock; empty means threadCpuTime. Tests give one that moves as they say.
  std::function<std::chrono::nanoseconds()> cpuClock;
  // Asked whenever the clock is read; true stops the decode (PictureFault::stopped).
  std::function<bool()> stopRequested;
  // Pixels decoded between two looks at the clock (a look is a system call). A decoder that
  // works in larger steps (a band of rows, a piece of input) looks after each step.
  std::size_t pixelsPerCheck = std::size_t{1} << 15;
};

}  // namespace quorvan::image
