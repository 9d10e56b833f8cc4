#pragma once
// The site's Flarum JSON:API: document records, their readers and the reply document.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/context.h"
#include "core/error.h"
#include "core/records.h"

namespace quorvan::client {

// A resource identifier.
struct jsonapiRef {
  std::string Type;
  std::string ID;
  bool operator==(const jsonapiRef&) const = default;
};

// A relationship: its "data" kept undecoded (an identifier, an array of them, or null).
struct jsonapiRel {
  nlohmann::json Data;  // null when absent
};

struct jsonapiResource {
  std::string ID;
  std::string Type;
  std::map<std::string, nlohmann::json> Attributes;
  std::map<std::string, jsonapiRel> Relationships;

  // Attribute readers; none of them fails.
  std::string str(const std::string& name) const;
  std::int64_t num(const std::string& name) const;
  bool boolean(const std::string& name) const;
  std::vector<jsonapiRef> refs(const std::string& name) const;
};

struct jsonapiDoc {
  std::optional<nlohmann::json> Data;  // absent when the document has no "data" member
  std::vector<jsonapiResource> Included;

  // The first included resource of that type and id. A discussion can list thousands of
  // posts, each looked up with its author: the resources are indexed once, on the first
  // lookup (and again if Included has grown since).
  const jsonapiResource* includedBy(std::string_view type, std::string_view id) const;
  std::string userName(std::string_view id) const;
  std::string tagName(std::string_view id) const;

 private:
  mutable std::unordered_map<std::string, std::size_t> includedIndex_;  // type, NUL, id -> position
  mutable std::size_t indexedCount_ = 0;  // Included.size() when the index was built
};

// Decoders in the site's document shapes; a wrong shape (a number for an id, ...) fails.
// A stop probe on stop's context ends the reading early ("context canceled"): it is asked as
// the document is parsed and every kResourcesPerStopLook resources as they are read.
Result<jsonapiDoc> decodeJSONAPIDoc(std::string_view bytes, const Context* stop = nullptr);
inline constexpr std::size_t kResourcesPerStopLook = 1024;
// Whether a reading at its i-th item is to end: stop asked every kResourcesPerStopLook items.
bool stoppedAt(std::size_t i, const Context* stop);
Result<jsonapiResource> decodeJSONAPIResource(const nlohmann::json& j);

Result<std::vector<core::Topic>> parseDiscussionsDoc(std::string_view bytes, const Context* stop = nullptr);
// A discussion with the posts it sends along, in the order of its "posts" relationship; the
// posts it names but does not send are left in `more`. A post's text is its "content" (the
// source, sent to those who may edit it), else its rendered "contentHtml" read as a topic
// page's post body is; htmlTime bounds the processor time of reading all of a document's
// HTML (zero: no bound), and a body that cannot be read says why in its place.
Result<TopicPage> parseDiscussionDoc(std::string_view bytes, const Context* stop = nullptr,
                                     std::chrono::nanoseconds htmlTime = {});
// The posts of a posts document (the answer of /api/posts), in its order, as posts of the
// discussion topicID; resources of other types are skipped.
Result<std::vector<Post>> parsePostsDoc(std::string_view bytes, const std::string& topicID,
                                        const Context* stop = nullptr, std::chrono::nanoseconds htmlTime = {});
// RFC 3339 with optional fractional seconds; the zero time when empty or unparsable.
Time parseAPITime(std::string_view text);

// The reply document: compact, keys sorted, "<", ">" and "&" escaped as \u003c, \u003e, \u0026.
std::string apiReplyBody(const std::string& topicID, const std::string& content);
// A JSON string literal with that escaping (invalid UTF-8 becomes U+FFFD).
std::string jsonQuote(std::string_view s);

// The API-mode requests themselves are methods of Client: apiTopics, apiTopic, apiReply.

}  // namespace quorvan::client
