/*
 * Moves records between structs and runs of statement parameters or result columns. Each bind
 * function is mirrored by a read function with the same offsets from first, so an offset changed
 * on one side must change on the other and in the header's column names and counts. Parameters
 * count from 1 and columns from 0, so first differs between the two directions even for the same
 * run. Values that the rest of the row implies go in as NULL and are rebuilt on reading, which
 * holds only while both sides derive them alike.
 */
#include "store/record_rows.h"

#include <string>

namespace quorvan::store {

namespace {

// The link that a floor gets when the source gives none.
std::string floorLink(std::string_view topicID, std::int64_t floor) {
  // Stored floors with a NULL link get theirs from this format on every read, so a change here
  // also changes the links of rows already written.
  return "/topic/" + std::string(topicID) + "?floor=" + std::to_string(floor);
}

// Text that the row implies (same as implied) is stored as NULL.
void bindUnlessImplied(Statement& s, int i, std::string_view value, std::string_view implied) {
  // An empty value that differs from the implied one is bound as empty text, not as NULL, so that
  // reading does not replace it with the implied value.
  if (value == implied) s.bindNull(i);
  else s.bind(i, value);
}

std::string readOr(const Statement& s, int i, std::string_view implied) {
  return s.isNull(i) ? std::string(implied) : s.text(i);
}

}  // namespace

void bindTime(Statement& s, int first, const Time& t) {
  if (!t.set) {
    // NULL seconds alone mark the unset time; a set time at Unix second 0 is stored as 0 and stays
    // distinct from it.
    s.bindNull(first).bind(first + 1, std::int64_t{0}).bind(first + 2, std::int64_t{0});
    return;
  }
  s.bind(first, t.sec).bind(first + 1, std::int64_t{t.nsec}).bind(first + 2, std::int64_t{t.offset});
}

Time readTime(const Statement& s, int first) {
  if (s.isNull(first)) return Time{};
  return Time{s.integer(first), static_cast<std::int32_t>(s.integer(first + 1)),
              static_cast<std::int32_t>(s.integer(first + 2)), true};
}

void bindTopic(Statement& s, int first, const Topic& t) {
  s.bind(first, t.ID)
      .bind(first + 1, t.Title)
      .bind(first + 2, t.Author)
      .bind(first + 3, t.AuthorID)
      .bind(first + 4, t.Category)
      .bind(first + 5, t.Replies)
      .bind(first + 6, t.Views)
      .bind(first + 7, std::int64_t{t.Pinned})
      .bind(first + 8, t.URL);
  bindTime(s, first + 9, t.UpdatedAt);
}

Topic readTopic(const Statement& s, int first) {
  Topic t;
  t.ID = s.text(first);
  t.Title = s.text(first + 1);
  t.Author = s.text(first + 2);
  t.AuthorID = s.text(first + 3);
  t.Category = s.text(first + 4);
  t.Replies = s.integer(first + 5);
  t.Views = s.integer(first + 6);
  t.Pinned = s.integer(first + 7) != 0;
  t.URL = s.text(first + 8);
  t.UpdatedAt = readTime(s, first + 9);
  return t;
}

void bindPost(Statement& s, int first, const Post& p, std::string_view topicID) {
  s.bind(first, p.ID);
  bindUnlessImplied(s, first + 1, p.TopicID, topicID);
  s.bind(first + 2, p.Author).bind(first + 3, p.AuthorID).bind(first + 4, p.Floor).bind(first + 5, p.Content);
  // The link is compared with one built from the post's own topic id, not from the topicID it is
  // stored under. For topic "42" and floor 3, "/topic/42?floor=3" becomes NULL and any other link
  // is kept as given.
  bindUnlessImplied(s, first + 6, p.URL, floorLink(p.TopicID, p.Floor));
  bindTime(s, first + 7, p.CreatedAt);
}

Post readPost(const Statement& s, int first, std::string_view topicID) {
  Post p;
  p.ID = s.text(first);
  p.TopicID = readOr(s, first + 1, topicID);
  p.Author = s.text(first + 2);
  p.AuthorID = s.text(first + 3);
  p.Floor = s.integer(first + 4);
  p.Content = s.text(first + 5);
  // Rebuilding the link needs TopicID and Floor, so both must be read before this line, and
  // TopicID with its own NULL already resolved.
  p.URL = s.isNull(first + 6) ? floorLink(p.TopicID, p.Floor) : s.text(first + 6);
  p.CreatedAt = readTime(s, first + 7);
  return p;
}

void bindMessage(Statement& s, int first, const Message& m) {
  s.bind(first, m.ID).bind(first + 1, m.From).bind(first + 2, m.FromUID).bind(first + 3, m.Content);
  bindUnlessImplied(s, first + 4, m.Quote, m.Content);
  s.bind(first + 5, std::int64_t{m.Unread}).bind(first + 6, m.CreatedLabel);
  bindTime(s, first + 7, m.CreatedAt);
}

Message readMessage(const Statement& s, int first) {
  Message m;
  m.ID = s.text(first);
  m.From = s.text(first + 1);
  m.FromUID = s.text(first + 2);
  m.Content = s.text(first + 3);
  // Content must be read first, since a NULL quote stands for a copy of it.
  m.Quote = readOr(s, first + 4, m.Content);
  m.Unread = s.integer(first + 5) != 0;
  m.CreatedLabel = s.text(first + 6);
  m.CreatedAt = readTime(s, first + 7);
  return m;
}

void bindActivityItem(Statement& s, int first, const ActivityItem& a) {
  s.bind(first, a.ID)
      .bind(first + 1, a.Kind)
      .bind(first + 2, a.Title)
      .bind(first + 3, a.Text)
      .bind(first + 4, a.URL)
      .bind(first + 5, a.TopicID)
      .bind(first + 6, a.Floor)
      .bind(first + 7, std::int64_t{a.Read});
  bindTime(s, first + 8, a.CreatedAt);
}

ActivityItem readActivityItem(const Statement& s, int first) {
  ActivityItem a;
  a.ID = s.text(first);
  a.Kind = s.text(first + 1);
  a.Title = s.text(first + 2);
  a.Text = s.text(first + 3);
  a.URL = s.text(first + 4);
  a.TopicID = s.text(first + 5);
  a.Floor = s.integer(first + 6);
  a.Read = s.integer(first + 7) != 0;
  a.CreatedAt = readTime(s, first + 8);
  return a;
}

std::string placeholders(int n) {
  std::string out;
  // For n = 3 this gives "?, ?, ?"; for 0 or less the text stays empty.
  for (int i = 0; i < n; ++i) out += i == 0 ? "?" : ", ?";
  return out;
}

}  // namespace quorvan::store
