// Processor time between rows: the thread's CPU clock, read every so many pixels.
#include "image/decode_budget.h"

#include <ctime>

namespace quorvan::image {

// Counts only the calling thread's processor time, so waiting does not use up the budget.
std::chrono::nanoseconds threadCpuTime() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// options is kept by reference and must outlive the budget. options_ is declared before start_,
// because now() already reads it here.
DecodeBudget::DecodeBudget(const DecodeOptions& options) : options_(options), start_(now()) {}

std::chrono::nanoseconds DecodeBudget::now() const { return options_.cpuClock ? options_.cpuClock() : threadCpuTime(); }

std::optional<PictureFault> DecodeBudget::spend(std::size_t work) noexcept {
  if (fault_) return fault_;
  sinceCheck_ += work;
  if (sinceCheck_ < options_.pixelsPerCheck) return std::nullopt;
  return check();
}

std::optional<PictureFault> DecodeBudget::check() noexcept {
  if (fault_) return fault_;
  sinceCheck_ = 0;
  // The stop request is asked first, so a decode both stopped and out of time reports stopped.
  if (options_.stopRequested && options_.stopRequested()) {
    fault_ = PictureFault::stopped;
  } else if (now() - start_ > options_.limits.cpuTime) {
    fault_ = PictureFault::timedOut;
  }
  return fault_;
}

}  // namespace quorvan::image
