#pragma once
// The processor time a decode may take, checked by the decoders between rows.
#include <chrono>
#include <cstddef>
#include <optional>

#include "image/decode_limits.h"
#include "image/picture_error.h"

namespace quorvan::image {

class DecodeBudget {
 public:
  // Starts the clock.
  explicit DecodeBudget(const DecodeOptions& options);

  // After work more pixels: looks at the clock (and the stop request) once pixelsPerCheck of
  // them have gone by since the last look. The fault when the time is up or a stop was asked;
  // after a fault every call gives it again.
  std::optional<PictureFault> spend(std::size_t work) noexcept;
  // Looks now.
  std::optional<PictureFault> check() noexcept;

 private:
  std::chrono::nanoseconds now() const;

  const DecodeOptions& options_;
  std::chrono::nanoseconds start_{};
  std::size_t sinceCheck_ = 0;
  std::optional<PictureFault> fault_;
};

}  // namespace quorvan::image
