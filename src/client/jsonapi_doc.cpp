// Decoding of JSON:API documents into their records, and the records' attribute readers.
// The decode is strict where the records are typed (ids and types must be strings) and lenient
// where values are kept raw (attributes, relationship data), so a reader can decide later.
#include <cstdint>
#include <limits>

#include "client/jsonapi.h"
#include "core/decimal.h"
#include "core/json_text.h"
#include "core/records_json.h"

namespace quorvan::client {

using nlohmann::json;

namespace {

// The result converts to a failed Status as well as to a failed Result of any type, so each
// decoder can return it directly. An id of 5 in a resource reads "json: cannot unmarshal number
// into jsonapiResource.id of type string".
std::unexpected<Error> typeError(const json& j, std::string_view into) {
  return fail("json: cannot unmarshal " + std::string(j.type_name()) + " into " + std::string(into));
}

// A string member: absent or null give empty, anything but a string fails.
Status stringMember(const json& obj, std::string_view key, std::string& out, std::string_view into) {
  const json* m = memberCI(obj, key);
  // out is not written here, so "empty" holds only because the callers pass a field of a newly
  // made record.
  if (!m || m->is_null()) return {};
  if (!m->is_string()) return typeError(*m, std::string(into) + "." + std::string(key) + " of type string");
  out = m->get<std::string>();
  return {};
}

// A null identifier is not an error but a reference with empty type and id. Members other than
// these two are ignored.
Result<jsonapiRef> decodeRef(const json& j) {
  jsonapiRef r;
  if (j.is_null()) return r;
  if (!j.is_object()) return typeError(j, "jsonapiRef");
  if (auto s = stringMember(j, "type", r.Type, "jsonapiRef"); !s) return std::unexpected(s.error());
  if (auto s = stringMember(j, "id", r.ID, "jsonapiRef"); !s) return std::unexpected(s.error());
  return r;
}

Result<jsonapiRel> decodeRel(const json& j) {
  jsonapiRel r;
  if (j.is_null()) return r;
  if (!j.is_object()) return typeError(j, "jsonapiRel");
  // Copied without a look at its shape: a malformed identifier does not fail the document, it only
  // makes refs return an empty list later. Absent and null data both end up as a null Data.
  if (const json* d = memberCI(j, "data")) r.Data = *d;
  return r;
}

// A decimal integer as a JSON number literal writes it: optional minus, no leading zeros.
bool integerLiteral(std::string_view s) {
  // Skips the sign, so a lone "-" fails on the next line. "0" and "-0" pass, "012", "+5" and "1.5"
  // do not. Only the form is checked; the size of the number is left to parseDecimal.
  std::size_t i = s.starts_with('-') ? 1 : 0;
  if (i >= s.size()) return false;
  if (s[i] == '0') return s.size() == i + 1;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

// A null gives a blank resource. The first member of a wrong type fails the whole resource, and
// through decodeJSONAPIDoc the whole document.
Result<jsonapiResource> decodeJSONAPIResource(const json& j) {
  jsonapiResource r;
  if (j.is_null()) return r;
  if (!j.is_object()) return typeError(j, "jsonapiResource");
  if (auto s = stringMember(j, "id", r.ID, "jsonapiResource"); !s) return std::unexpected(s.error());
  if (auto s = stringMember(j, "type", r.Type, "jsonapiResource"); !s) return std::unexpected(s.error());
  if (const json* a = memberCI(j, "attributes"); a && !a->is_null()) {
    if (!a->is_object()) return typeError(*a, "jsonapiResource.attributes");
    // Values keep their JSON type, so a count sent as "12" is accepted here and turned into a
    // number by num.
    for (const auto& [k, v] : a->items()) r.Attributes[k] = v;
  }
  if (const json* rels = memberCI(j, "relationships"); rels && !rels->is_null()) {
    if (!rels->is_object()) return typeError(*rels, "jsonapiResource.relationships");
    for (const auto& [k, v] : rels->items()) {
      auto rel = decodeRel(v);
      if (!rel) return std::unexpected(rel.error());
      r.Relationships[k] = std::move(*rel);
    }
  }
  return r;
}

bool stoppedAt(std::size_t i, const Context* stop) {
  // Index 0 is left out, since 0 % 1024 is 0 too: the probe is asked at 1024, 2048 and so on, and
  // a list of up to 1024 items never asks it. checkStop comes last so that it runs only at those
  // items.
  return stop && i % kResourcesPerStopLook == 0 && i > 0 && stop->checkStop();
}

Result<jsonapiDoc> decodeJSONAPIDoc(std::string_view bytes, const Context* stop) {
  auto parsed = parseJSON(bytes, stop);
  if (!parsed) return std::unexpected(parsed.error());
  const json& j = *parsed;
  jsonapiDoc doc;
  if (j.is_null()) return doc;
  if (!j.is_object()) return typeError(j, "jsonapiDoc");
  // A "data" that is null still sets Data, to a JSON null, so a caller can tell it from a missing
  // member, which leaves the optional empty.
  if (const json* d = memberCI(j, "data")) doc.Data = *d;
  if (const json* inc = memberCI(j, "included"); inc && !inc->is_null()) {
    if (!inc->is_array()) return typeError(*inc, "jsonapiDoc.included");
    doc.Included.reserve(inc->size());
    for (const auto& e : *inc) {
      // The number of resources stored so far is also the index of the one about to be read. A
      // stop discards what has been read; no partial document is returned.
      if (stoppedAt(doc.Included.size(), stop)) return std::unexpected(jsonStoppedError());
      auto r = decodeJSONAPIResource(e);
      if (!r) return std::unexpected(r.error());
      doc.Included.push_back(std::move(*r));
    }
  }
  return doc;
}

// Numbers and booleans are not converted: like a missing attribute, they give the empty string.
std::string jsonapiResource::str(const std::string& name) const {
  auto it = Attributes.find(name);
  if (it == Attributes.end() || !it->second.is_string()) return "";
  return it->second.get<std::string>();
}

// A result of 0 can mean zero, a missing attribute or a value that does not fit, and the caller
// cannot tell which.
std::int64_t jsonapiResource::num(const std::string& name) const {
  auto it = Attributes.find(name);
  if (it == Attributes.end()) return 0;
  const json& v = it->second;
  // Unsigned values are tested first because is_number_integer is true for them as well, and
  // reading one above the int64 maximum as signed would wrap. 9223372036854775808 gives 0 instead.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (!v.is_string()) return 0;  // fractions and exponents (floats here) read as 0 too
  const auto& s = v.get_ref<const std::string&>();
  if (!integerLiteral(s)) return 0;
  return parseDecimal(s).value_or(0);
}

bool jsonapiResource::boolean(const std::string& name) const {
  auto it = Attributes.find(name);
  // Only a JSON true counts; 1 and "true" read as false.
  return it != Attributes.end() && it->second.is_boolean() && it->second.get<bool>();
}

// A single identifier comes back as a list of one, so callers treat both kinds of relationship
// alike.
std::vector<jsonapiRef> jsonapiResource::refs(const std::string& name) const {
  auto it = Relationships.find(name);
  if (it == Relationships.end()) return {};
  const json& d = it->second.Data;
  // Without this check decodeRef would turn the null into one blank reference instead of none.
  if (d.is_null()) return {};
  std::vector<jsonapiRef> out;
  if (d.is_array()) {
    for (const auto& e : d) {
      auto r = decodeRef(e);
      // One bad entry drops the whole list, not just itself: a valid identifier followed by 5
      // gives no references.
      if (!r) return {};
      out.push_back(std::move(*r));
    }
    return out;
  }
  auto r = decodeRef(d);
  if (!r) return {};
  out.push_back(std::move(*r));
  return out;
}

namespace {

std::string includedKey(std::string_view type, std::string_view id) {
  std::string key;
  key.reserve(type.size() + 1 + id.size());
  // The NUL keeps the two parts apart; without it type "ab" with id "c" and type "a" with id "bc"
  // would share a key.
  key.append(type).push_back('\0');
  key.append(id);
  return key;
}

}  // namespace

// The index stores positions, not pointers, so it stays valid when the vector reallocates. The
// returned pointer does not: use it before Included changes or the document goes away. A rebuild
// is triggered by a change in size, so an element must not be replaced in place after the first
// lookup. Although const, a lookup may write the index, so threads sharing a document need their
// own locking.
const jsonapiResource* jsonapiDoc::includedBy(std::string_view type, std::string_view id) const {
  if (indexedCount_ != Included.size() || (Included.empty() && !includedIndex_.empty())) {
    includedIndex_.clear();
    includedIndex_.reserve(Included.size());
    for (std::size_t i = 0; i < Included.size(); ++i)
      includedIndex_.try_emplace(includedKey(Included[i].Type, Included[i].ID), i);  // the first one wins
    indexedCount_ = Included.size();
  }
  auto it = includedIndex_.find(includedKey(type, id));
  return it == includedIndex_.end() ? nullptr : &Included[it->second];
}

// Never empty: a user who is not included, or whose two names are missing, empty or not strings,
// gets the placeholder.
std::string jsonapiDoc::userName(std::string_view id) const {
  if (const auto* u = includedBy("users", id)) {
    if (auto s = u->str("displayName"); !s.empty()) return s;
    if (auto s = u->str("username"); !s.empty()) return s;
  }
  return "匿名";
}

// Unlike userName this can return an empty string, when the tag is not included or has neither a
// name nor a slug.
std::string jsonapiDoc::tagName(std::string_view id) const {
  const auto* t = includedBy("tags", id);
  if (!t) return "";
  if (auto s = t->str("name"); !s.empty()) return s;
  return t->str("slug");
}

}  // namespace quorvan::client
