#pragma once
// Strict decoding of JSON objects into plain records, shared by the record forms and the
// configuration file: keys match fields without regard to case, unknown keys are ignored,
// null leaves a field as it is, and a value of the wrong type is an error (a quoted number,
// a fraction for an integer, a number for a boolean, a time without a zone offset).
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/time.h"

namespace quorvan::inline core {

// Whether a JSON key names a field: ASCII letters compare without regard to case, and the
// KELVIN SIGN and LONG S fold to "k" and "s" as in simple Unicode case folding.
bool keyMatches(std::string_view key, std::string_view field);

Error jsonTypeError(std::string_view got, std::string_view where, std::string_view want);

template <class J>
Status readValue(const J& v, std::string& out, std::string_view where) {
  if (v.is_null()) return {};
  if (!v.is_string()) return std::unexpected(jsonTypeError(v.type_name(), where, "string"));
  out = v.template get_ref<const std::string&>();
  return {};
}

template <class J>
Status readValue(const J& v, std::int64_t& out, std::string_view where) {
  if (v.is_null()) return {};
  if (v.is_number_unsigned()) {
    const auto u = v.template get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(jsonTypeError("number " + std::to_string(u), where, "int64"));
    out = static_cast<std::int64_t>(u);
    return {};
  }
  if (v.is_number_integer()) {
    out = v.template get<std::int64_t>();
    return {};
  }
  return std::unexpected(jsonTypeError(v.type_name(), where, "int64"));
}

template <class J>
Status readValue(const J& v, bool& out, std::string_view where) {
  if (v.is_null()) return {};
  if (!v.is_boolean()) return std::unexpected(jsonTypeError(v.type_name(), where, "bool"));
  out = v.template get<bool>();
  return {};
}

// A setting that may be left unset: null (or no member) leaves it as it is.
template <class J>
Status readValue(const J& v, std::optional<bool>& out, std::string_view where) {
  if (v.is_null()) return {};
  bool b = false;
  if (auto st = readValue(v, b, where); !st) return st;
  out = b;
  return {};
}

template <class J>
Status readValue(const J& v, Time& out, std::string_view where) {
  if (v.is_null()) return {};
  if (!v.is_string()) return std::unexpected(jsonTypeError(v.type_name(), where, "time"));
  const auto& text = v.template get_ref<const std::string&>();
  auto t = parseRFC3339(text);
  if (!t) return fail("json: field " + std::string(where) + ": time \"" + text + "\" is not RFC 3339 with a zone offset");
  out = *t;
  return {};
}

template <class J>
Status readValue(const J& v, std::vector<std::string>& out, std::string_view where) {
  if (v.is_null()) return {};
  if (!v.is_array()) return std::unexpected(jsonTypeError(v.type_name(), where, "[]string"));
  std::vector<std::string> items;
  for (const auto& item : v) {
    if (!item.is_string()) return std::unexpected(jsonTypeError(item.type_name(), where, "string"));
    items.push_back(item.template get<std::string>());
  }
  out = std::move(items);
  return {};
}

// One field of a record: its JSON key and the member it fills.
template <class R>
struct FieldSpec {
  std::string_view key;
  std::variant<std::string R::*, std::int64_t R::*, bool R::*, std::optional<bool> R::*, Time R::*,
               std::vector<std::string> R::*>
      member;
};

// Decodes one object member into the record field that its key names; a key that names no
// field is ignored. recordName only labels errors ("Topic.replies").
template <class J, class R, std::size_t N>
Status decodeMember(std::string_view key, const J& value, R& record, const std::array<FieldSpec<R>, N>& fields,
                    std::string_view recordName) {
  for (const auto& f : fields) {
    if (!keyMatches(key, f.key)) continue;
    const std::string where = std::string(recordName) + "." + std::string(f.key);
    return std::visit([&](auto m) { return readValue(value, record.*m, where); }, f.member);
  }
  return {};
}

inline const std::string& plainValue(const std::string& s) { return s; }
inline std::int64_t plainValue(std::int64_t v) { return v; }
inline bool plainValue(bool b) { return b; }
inline std::string plainValue(const Time& t) { return formatRFC3339(t); }
inline const std::vector<std::string>& plainValue(const std::vector<std::string>& v) { return v; }

// Writes every field of the record into the JSON object out, in the order of fields; an unset
// optional setting is written as null.
template <class J, class R, std::size_t N>
void encodeMembers(const R& record, const std::array<FieldSpec<R>, N>& fields, J& out) {
  for (const auto& f : fields) {
    std::visit(
        [&](auto m) {
          const auto& value = record.*m;
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<bool>>) {
            if (value) {
              out[std::string(f.key)] = *value;
            } else {
              out[std::string(f.key)] = nullptr;
            }
          } else {
            out[std::string(f.key)] = plainValue(value);
          }
        },
        f.member);
  }
}

}  // namespace quorvan::inline core
