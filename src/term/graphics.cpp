// Framing of picture commands: kitty's APC strings with base64 chunks, and sixel DCS strings.
#include "term/graphics.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "term/sequence.h"

namespace quorvan::term {

namespace {

// Builds each command as a string and sends nothing itself. The kitty functions put their keys
// into a control text and hand it to kittyCommand, which encodes the payload with base64 and wraps
// each piece through appendCommand. Sixel data skips that path and is framed as it comes. No state
// is kept between calls, so ids and placements are the caller's to track.
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The "q=" key of a control text ("q=2"), or empty.
std::string_view quietKey(std::string_view control) {
  // The last key has no comma, so its end is the text's size; at then becomes size + 1, which ends
  // the loop.
  for (std::size_t at = 0; at <= control.size();) {
    std::size_t comma = control.find(',', at);
    if (comma == std::string_view::npos) comma = control.size();
    const std::string_view key = control.substr(at, comma - at);
    if (key.starts_with("q=")) return key;
    at = comma + 1;
  }
  return {};
}

void appendCommand(std::string& out, std::string_view control, std::string_view data, bool withData) {
  out.append(kAPC).push_back('G');
  out.append(control);
  if (withData) out.append(";").append(data);
  out.append(kST);
}

}  // namespace

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended over their
    // neighbours in v.
    const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kBase64Alphabet[v >> shift & 63]);
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    // One or two bytes left over are padded with zero bits: "M" (0x4D) gives digits 19 and 16,
    // hence "TQ==".
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kBase64Alphabet[v >> 18 & 63]);
    out.push_back(kBase64Alphabet[v >> 12 & 63]);
    out.push_back(left == 2 ? kBase64Alphabet[v >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string kittyCommand(std::string_view control, std::string_view payload) {
  std::string out;
  if (payload.empty()) {
    appendCommand(out, control, {}, false);
    return out;
  }
  const std::string data = base64(payload);
  // A payload of 3072 bytes encodes to exactly 4096 and still goes as one command, without an "m="
  // key.
  if (data.size() <= kKittyChunk) {
    appendCommand(out, control, data, true);
    return out;
  }
  const std::string_view quiet = quietKey(control);
  const std::string_view all = data;
  out.reserve(data.size() + (data.size() / kKittyChunk + 1) * (16 + quiet.size()) + control.size());
  for (std::size_t at = 0; at < all.size(); at += kKittyChunk) {
    // With 5000 base64 bytes the pieces are 4096 (m=1) and 904 (m=0); with exactly 8192 the second
    // piece is already the last, so no empty one follows.
    const bool last = at + kKittyChunk >= all.size();
    std::string keys;
    if (at == 0) {
      keys.append(control).append(control.empty() ? "" : ",");
    } else if (!quiet.empty()) {
      keys.append(quiet).append(",");
    }
    keys.append(last ? "m=0" : "m=1");
    appendCommand(out, keys, all.substr(at, kKittyChunk), true);
  }
  return out;
}

namespace {

// Joins the pairs in the order given, with commas between them only, so callers add the comma when
// they join the result to other text.
std::string keys(std::initializer_list<std::pair<char, int>> pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out.push_back(',');
    out.push_back(key);
    out.push_back('=');
    out.append(std::to_string(value));
  }
  return out;
}

}  // namespace

std::string kittyTransmit(const KittyImage& image, std::string_view deflated) {
  // The "q=2" here is also what kittyCommand finds and repeats on the later chunks.
  const std::string control = "a=t,o=z," + keys({{'f', image.alpha ? 32 : 24}, {'s', image.width}, {'v', image.height},
                                                 {'i', image.id}, {'q', 2}});
  return kittyCommand(control, deflated);
}

std::string kittyPlace(int id, int placement, int cols, int rows, std::optional<KittyCrop> crop) {
  std::string control = "a=p," + keys({{'i', id}, {'p', placement}, {'c', cols}, {'r', rows}, {'C', 1}});
  if (crop) control += "," + keys({{'x', crop->x}, {'y', crop->y}, {'w', crop->width}, {'h', crop->height}});
  return kittyCommand(control + ",q=2");
}

std::string kittyDeletePlacement(int id, int placement) {
  return kittyCommand("a=d,d=i," + keys({{'i', id}, {'p', placement}, {'q', 2}}));
}

std::string kittyDeleteImage(int id) { return kittyCommand("a=d,d=I," + keys({{'i', id}, {'q', 2}})); }

std::string sixelImage(std::string_view data, bool transparentBackground) {
  std::string out;
  out.reserve(data.size() + 16);
  out.append(kDCS).append(transparentBackground ? "0;1;0q" : "0;0;0q").append(data).append(kST);
  return out;
}

}  // namespace quorvan::term
