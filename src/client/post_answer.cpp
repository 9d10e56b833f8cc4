// Decoding of post answers. "ok" is meant to be a number, but some site pages answer
// {"ok": false, ...} or {"ok": "0"}; reading those as undecodable would report a refusal as
// success, so a boolean counts as its truth value and a numeric string as its number. A
// numeric "topic_id" is taken as its decimal text.
#include <charconv>
#include <cmath>
#include <limits>

#include "client/post_answer.h"
#include "core/records_json.h"
#include "parse/readers.h"

namespace quorvan::client {

using nlohmann::json;

namespace {

// A JSON integer that fits int64; fractions, exponents and larger values do not.
std::optional<std::int64_t> integerOf(const json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// A string that holds a number ("0", " 1 ", "-2", "0.0", "1e3"): the number when it is a whole
// one that fits, else 1 (any other number is not zero); nothing for any other text.
std::optional<std::int64_t> numberInText(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.starts_with('+')) s.remove_prefix(1);
  const std::size_t digit = s.starts_with('-') ? 1 : 0;
  if (digit >= s.size() || !((s[digit] >= '0' && s[digit] <= '9') || s[digit] == '.')) return std::nullopt;
  const char* end = s.data() + s.size();
  std::int64_t n = 0;
  if (auto [p, ec] = std::from_chars(s.data(), end, n); ec == std::errc() && p == end) return n;
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), end, d);
  if (p != end || (ec != std::errc() && ec != std::errc::result_out_of_range)) return std::nullopt;
  // Out of range is a huge number or a tiny non-zero one: not zero either way.
  if (ec != std::errc()) return 1;
  if (d == std::trunc(d) && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
  return 1;
}

bool readString(const json& obj, std::string_view key, std::string& out) {
  const json* m = memberCI(obj, key);
  if (!m || m->is_null()) return true;
  if (!m->is_string()) return false;
  out = m->get<std::string>();
  return true;
}

std::optional<postAnswer> decodeDocument(const json& j, answerForm form) {
  postAnswer p;
  if (j.is_null()) return p;
  if (!j.is_object()) return std::nullopt;

  if (const json* ok = memberCI(j, "ok"); ok && !ok->is_null()) {
    if (ok->is_boolean()) {
      p.ok = ok->get<bool>() ? 1 : 0;
    } else if (auto n = integerOf(*ok)) {
      p.ok = *n;
    } else if (auto t = ok->is_string() ? numberInText(ok->get_ref<const std::string&>()) : std::nullopt) {
      p.ok = *t;
    } else {
      return std::nullopt;
    }
  }
  if (!readString(j, "message", p.message) || !readString(j, "error", p.error)) return std::nullopt;
  if (form == answerForm::newTopic) {
    const json* id = memberCI(j, "topic_id");
    if (id && !id->is_null()) {
      if (id->is_string()) {
        p.topicID = id->get<std::string>();
      } else if (auto n = integerOf(*id)) {
        p.topicID = std::to_string(*n);
      } else {
        return std::nullopt;
      }
    }
  }
  if (form == answerForm::message && !readString(j, "tip", p.tip)) return std::nullopt;
  return p;
}

}  // namespace

Result<std::optional<postAnswer>> readPostAnswer(const Answer& a, answerForm form) {
  auto doc = answerJSON(a);
  if (!doc) return std::unexpected(doc.error());
  if (*doc) return decodeDocument(**doc, form);  // JSON that does not decode counts as taken, as before
  auto page = readPage(a);
  if (!page) return std::unexpected(page.error());
  if (parse::isLoginPage(**page)) return fail(kLoginExpired);
  return std::nullopt;
}

std::string refusalText(const postAnswer& p, const char* fallback) {
  if (!p.message.empty()) return p.message;
  if (!p.error.empty()) return p.error;
  return fallback;
}

}  // namespace quorvan::client
