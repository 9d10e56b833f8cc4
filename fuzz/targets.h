#pragma once
// The fuzz targets: one entry function per target, each taking one input. libFuzzer drives
// them through thin mains (main.cpp); the unit tests replay the committed corpus of inputs that
// once failed through the same functions. A broken promise (an oracle) aborts like a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvan::fuzz {

// The page readers; the first byte chooses the reader, the rest is the page.
int pageReaders(const std::uint8_t* data, std::size_t size);
// The JSON decoders: list and topic answers, user-page answers, post answers, JSON:API
// documents and the configuration file, all on the same text.
int jsonDecoders(const std::uint8_t* data, std::size_t size);
// Cookie and Set-Cookie headers (one per line) into the jar and the session's cookie map, and
// the URL parsers on each line.
int cookiesAndURLs(const std::uint8_t* data, std::size_t size);
// The cell-width layer and sanitizing; the first byte gives the width, the rest is the text.
int layout(const std::uint8_t* data, std::size_t size);
// The markup check's bound against the HTML parser's real run on the same page.
int markupBounds(const std::uint8_t* data, std::size_t size);
// The picture decoders and conversions; the first two bytes choose the box and the way of
// drawing, the rest is the picture.
int pictures(const std::uint8_t* data, std::size_t size);

struct Target {
  std::string_view name;  // also the name of its corpus folder
  int (*run)(const std::uint8_t*, std::size_t);
};
std::span<const Target> targets();

}  // namespace quorvan::fuzz
