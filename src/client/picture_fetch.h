#pragma once
// Pictures of posts, fetched for the front end: the rules that keep the fetch safe (which
// addresses are fetched at all, what a request carries) and the answer.
#include <string>
#include <string_view>

namespace quorvan::client {

// Whether a picture's address may be fetched from a site at base: an absolute http or https
// address, and never plain http for an https site (its bytes could be changed on the way).
enum class PictureURLCheck { ok, insecure, invalid };
PictureURLCheck checkPictureURL(std::string_view base, std::string_view url);

// The site's origin as a Referer: "scheme://host[:port]/", never a page's address.
std::string siteOrigin(std::string_view base);

// A picture's bytes as they came, at most HttpSession::kBodyLimit of them.
struct PictureAnswer {
  std::string bytes;
  bool tooLarge = false;  // the answer went past the limit: bytes is not the whole picture
};

}  // namespace quorvan::client
