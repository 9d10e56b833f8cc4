#pragma once
// The records as table columns. Each record kind has a fixed run of columns, written by its
// bind function from a given parameter and read back by its read function from a given column.
// Values that the rest of a row already implies are left NULL, which costs no bytes: a post's
// topic id when it is the topic's own, its link when it is the usual floor link, a message's
// quote when it repeats the message.
#include <string_view>

#include "core/records.h"
#include "core/time.h"
#include "store/sqlite.h"

namespace quorvan::store {

// A time takes three columns: Unix seconds (NULL for the zero time), nanoseconds and the zone
// offset in seconds.
inline constexpr int kTimeColumns = 3;
void bindTime(Statement& s, int first, const Time& t);
Time readTime(const Statement& s, int first);

// id, title, author, author_id, category, replies, views, pinned, url, updated (time).
inline constexpr int kTopicColumns = 9 + kTimeColumns;
inline constexpr std::string_view kTopicColumnNames =
    "id, title, author, author_id, category, replies, views, pinned, url, updated_s, updated_ns, updated_tz";
void bindTopic(Statement& s, int first, const Topic& t);
Topic readTopic(const Statement& s, int first);

// id, topic_id, author, author_id, floor, content, url, created (time). topicID is the id of
// the topic the post is stored under.
inline constexpr int kPostColumns = 7 + kTimeColumns;
inline constexpr std::string_view kPostColumnNames =
    "id, topic_id, author, author_id, floor, content, url, created_s, created_ns, created_tz";
void bindPost(Statement& s, int first, const Post& p, std::string_view topicID);
Post readPost(const Statement& s, int first, std::string_view topicID);

// id, from_name, from_uid, content, quote, unread, created_label, created (time).
inline constexpr int kMessageColumns = 7 + kTimeColumns;
inline constexpr std::string_view kMessageColumnNames =
    "id, from_name, from_uid, content, quote, unread, created_label, created_s, created_ns, created_tz";
void bindMessage(Statement& s, int first, const Message& m);
Message readMessage(const Statement& s, int first);

// id, kind, title, text, url, topic_id, floor, read, created (time).
inline constexpr int kActivityColumns = 8 + kTimeColumns;
inline constexpr std::string_view kActivityColumnNames =
    "id, kind, title, text, url, topic_id, floor, read, created_s, created_ns, created_tz";
void bindActivityItem(Statement& s, int first, const ActivityItem& a);
ActivityItem readActivityItem(const Statement& s, int first);

// "?, ?, ..." with n parameters, for the VALUES of an insert.
std::string placeholders(int n);

}  // namespace quorvan::store
