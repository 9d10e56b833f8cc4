/*
 * Turns links found in pages into usable addresses, and reads user ids, topic ids and floor
 * numbers out of them. The two readers share the same URL parsing and give empty results for a
 * link that does not parse.
 */
#include <string>

#include "core/origin.h"
#include "core/utf8text.h"
#include "parse/dom.h"
#include "parse/urlref.h"

namespace quorvan::parse {

std::string normalizeSiteURL(std::string_view link) {
  // Attribute values are decoded by the parser already; pages that escape twice still need
  // a second pass to give a usable link.
  const std::string decoded = decodeEntities(link);
  const std::string_view t = trimSpace(decoded);
  if (t.empty() || t.starts_with('#')) return std::string(t);
  if (t.starts_with("mailto:") || t.starts_with("http://") || t.starts_with("https://")) return std::string(t);
  if (t.starts_with("//")) return "https:" + std::string(t);
  // Only topic and user paths get the site origin; other relative links are returned as they
  // stand, merely decoded and trimmed.
  if (t.starts_with("/topic/") || t.starts_with("/user/")) return core::kDefaultSiteOrigin + std::string(t);
  return std::string(t);
}

std::string userIDFromHref(std::string_view href) {
  const auto ref = parseURLRef(href);
  if (!ref) return {};
  const auto parts = pathSegments(ref->path);
  if (parts.size() < 2 || parts[0] != "user") return {};
  return firstNumber(parts[1]);
}

TopicRef topicRefFromURL(std::string_view link) {
  const auto ref = parseURLRef(link);
  if (!ref) return {};
  TopicRef out;
  const auto parts = pathSegments(ref->path);
  if (parts.size() >= 2 && parts[0] == "topic") out.id = firstNumber(parts[1]);
  // Read whatever the path is, so a link without a topic id can still carry a floor.
  out.floor = atoi(queryValue(ref->rawQuery, "floor"));
  return out;
}

}  // namespace quorvan::parse
