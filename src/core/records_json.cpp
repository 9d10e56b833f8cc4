/*
 * Converts the records to and from JSON objects by table. Each record type has one table that
 * pairs JSON keys with members, and both directions walk it, so a key added or renamed there
 * changes reading and writing together. Decoding goes member by member through decodeMember,
 * encoding row by row through encodeMembers. memberCI looks up a single member under the same key
 * matching, for callers that hold a bare JSON object.
 */
#include "core/records_json.h"

#include <array>

#include "core/json_fields.h"

namespace quorvan::inline core {

namespace {

using nlohmann::json;

// In each table the array size must equal the number of rows: a spare slot would hold an empty key
// and a null member pointer, which encodeMembers would then follow.
const std::array<FieldSpec<Topic>, 10> kTopicFields{{
    {"id", &Topic::ID},
    {"title", &Topic::Title},
    {"author", &Topic::Author},
    {"author_id", &Topic::AuthorID},
    {"category", &Topic::Category},
    {"replies", &Topic::Replies},
    {"views", &Topic::Views},
    {"pinned", &Topic::Pinned},
    {"url", &Topic::URL},
    {"updated_at", &Topic::UpdatedAt},
}};

const std::array<FieldSpec<Post>, 8> kPostFields{{
    {"id", &Post::ID},
    {"topic_id", &Post::TopicID},
    {"author", &Post::Author},
    {"author_id", &Post::AuthorID},
    {"floor", &Post::Floor},
    {"content", &Post::Content},
    {"url", &Post::URL},
    {"created_at", &Post::CreatedAt},
}};

const std::array<FieldSpec<Forum>, 3> kForumFields{{
    {"id", &Forum::ID},
    {"name", &Forum::Name},
    {"selected", &Forum::Selected},
}};

const std::array<FieldSpec<Message>, 8> kMessageFields{{
    {"id", &Message::ID},
    {"from", &Message::From},
    {"from_uid", &Message::FromUID},
    {"content", &Message::Content},
    {"quote", &Message::Quote},
    {"unread", &Message::Unread},
    {"created_label", &Message::CreatedLabel},
    {"created_at", &Message::CreatedAt},
}};

const std::array<FieldSpec<Notification>, 6> kNotificationFields{{
    {"id", &Notification::ID},
    {"kind", &Notification::Kind},
    {"text", &Notification::Text},
    {"url", &Notification::URL},
    {"read", &Notification::Read},
    {"created_at", &Notification::CreatedAt},
}};

const std::array<FieldSpec<ActivityItem>, 9> kActivityFields{{
    {"id", &ActivityItem::ID},
    {"kind", &ActivityItem::Kind},
    {"title", &ActivityItem::Title},
    {"text", &ActivityItem::Text},
    {"url", &ActivityItem::URL},
    {"topic_id", &ActivityItem::TopicID},
    {"floor", &ActivityItem::Floor},
    {"read", &ActivityItem::Read},
    {"created_at", &ActivityItem::CreatedAt},
}};

// A whole record from one JSON object; null gives the zero record, the first bad member
// fails the whole decode.
template <class R, std::size_t N>
Result<R> decodeRecord(const json& j, const std::array<FieldSpec<R>, N>& fields, std::string_view name) {
  // Starts from the defaults, which stay for members that are absent or null.
  R r{};
  if (j.is_null()) return r;
  // Comes before the loop because it.key() is valid only when iterating an object.
  if (!j.is_object()) return fail("json: cannot unmarshal " + std::string(j.type_name()) + " into " + std::string(name));
  for (auto it = j.begin(); it != j.end(); ++it) {
    // For Topic, {"replies":"5"} ends here with "json: cannot unmarshal string into field
    // Topic.replies of type int64", and the partly filled r is dropped.
    if (auto st = decodeMember(it.key(), it.value(), r, fields, name); !st) return std::unexpected(st.error());
  }
  return r;
}

// Fields still at their defaults are written too, so the object has one member for each table row.
template <class R, std::size_t N>
json encodeRecord(const R& r, const std::array<FieldSpec<R>, N>& fields) {
  json out = json::object();
  encodeMembers(r, fields, out);
  return out;
}

}  // namespace

Result<Topic> decodeTopic(const json& j) { return decodeRecord(j, kTopicFields, "Topic"); }
Result<Post> decodePost(const json& j) { return decodeRecord(j, kPostFields, "Post"); }
Result<Forum> decodeForum(const json& j) { return decodeRecord(j, kForumFields, "Forum"); }
Result<Message> decodeMessage(const json& j) { return decodeRecord(j, kMessageFields, "Message"); }
Result<Notification> decodeNotification(const json& j) {
  return decodeRecord(j, kNotificationFields, "Notification");
}
Result<ActivityItem> decodeActivityItem(const json& j) { return decodeRecord(j, kActivityFields, "ActivityItem"); }

// Returns a pointer into obj, good only while obj lives and that member is not removed; null when
// obj is not an object or has no such key.
const json* memberCI(const json& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  const json* found = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    // No break, so the last match wins: the library iterates keys in byte order, and
    // {"ID":1,"id":2} yields 2. A matching member whose value is null is still returned.
    if (keyMatches(it.key(), name)) found = &it.value();
  }
  return found;
}

json toJSON(const Topic& t) { return encodeRecord(t, kTopicFields); }
json toJSON(const Post& p) { return encodeRecord(p, kPostFields); }
json toJSON(const Forum& f) { return encodeRecord(f, kForumFields); }
json toJSON(const Message& m) { return encodeRecord(m, kMessageFields); }
json toJSON(const Notification& n) { return encodeRecord(n, kNotificationFields); }
json toJSON(const ActivityItem& a) { return encodeRecord(a, kActivityFields); }

}  // namespace quorvan::inline core
