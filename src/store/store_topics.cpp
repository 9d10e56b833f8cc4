// Topics with their floors, and what the user has read of them.
#include <algorithm>
#include <string>
#include <vector>

#include "store/eviction.h"
#include "store/record_rows.h"
#include "store/schema.h"
#include "store/store_access.h"

namespace quorvan::store {

namespace {

// The names of a column list such as kTopicColumnNames.
std::vector<std::string_view> columnNames(std::string_view names) {
  // The names are views into the argument, so its text must outlive the result. "id, title" gives
  // "id" and "title"; only leading spaces are dropped, so a space before a comma would stay in the
  // name.
  std::vector<std::string_view> out;
  while (!names.empty()) {
    const auto comma = names.find(',');
    // Without a comma, find returns npos and substr takes all that is left, so the last name needs
    // no special case.
    std::string_view name = names.substr(0, comma);
    names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    out.push_back(name);
  }
  return out;
}

// "a = excluded.a, b = excluded.b, ..." for the columns but skip.
std::string takeExcluded(std::string_view names, std::string_view skip) {
  // For "id, title, author" with skip "id" this gives "title = excluded.title, author =
  // excluded.author". An empty skip leaves out no column, which is how the posts use it.
  std::string out;
  for (std::string_view name : columnNames(names)) {
    if (name == skip) continue;
    if (!out.empty()) out += ", ";
    out += std::string(name) + " = excluded." + std::string(name);
  }
  return out;
}

// "table.a IS NOT excluded.a OR ..." for the columns.
std::string differsFromExcluded(std::string_view table, std::string_view names) {
  // IS NOT treats null as a comparable value. With <>, a change from or to null would yield null,
  // and the WHERE clause would take the row for unchanged.
  std::string out;
  for (std::string_view name : columnNames(names)) {
    if (!out.empty()) out += " OR ";
    out += std::string(table) + "." + std::string(name) + " IS NOT excluded." + std::string(name);
  }
  return out;
}

// Expects read_at, read_floors and last_floor side by side from column first; both queries that
// use it select them in that order.
ReadState readStateRow(const Statement& s, int first) {
  return ReadState{Time::fromUnix(s.integer(first)), s.integer(first + 1), s.integer(first + 2)};
}

}  // namespace

// Replaces the stored copy of a topic in one write. The topic's row goes first because its key
// decides which positions the floors occupy; then come the floors, the removal of surplus ones,
// and the size limit. An empty ID is accepted and stores nothing.
Status Store::saveTopic(const Topic& head, const std::vector<Post>& posts) {
  if (head.ID.empty()) return {};
  const std::int64_t now = settings_.clock().sec;
  bool evicted = false;
  auto st = writing(kWrite, [&]() -> SqlStatus {
    auto upsert = db_.prepare("INSERT INTO topics(" + std::string(kTopicColumnNames) +
                              ", loaded_at, read_at, read_floors) VALUES(" + placeholders(kTopicColumns + 3) +
                              ") ON CONFLICT(id) DO UPDATE SET " + takeExcluded(kTopicColumnNames, "id") +
                              ", loaded_at = excluded.loaded_at, read_at = excluded.read_at, "
                              "read_floors = excluded.read_floors RETURNING key");
    if (!upsert) return std::unexpected(upsert.error());
    bindTopic(*upsert, 1, head);
    // Loading a topic also counts as reading it: both times are now, and read_floors is the full
    // number of posts, even when fewer are stored below.
    upsert->bind(kTopicColumns + 1, now).bind(kTopicColumns + 2, now).bind(kTopicColumns + 3,
                                                                          static_cast<std::int64_t>(posts.size()));
    auto row = upsert->step();
    if (!row) return std::unexpected(row.error());
    const std::int64_t key = upsert->integer(0);
    upsert->reset();

    // A topic loaded again mostly has the floors it had, and a few more: a floor that is the
    // same is left as it is, so that only the pages that changed are written.
    const PostRange range = postRange(key);
    // The cap keeps the floors inside this topic's own range; the search divides a position by
    // kMaxStoredFloors to get back to the topic's key.
    const std::int64_t count = static_cast<std::int64_t>(std::min<std::size_t>(posts.size(), kMaxStoredFloors));
    // The floors kept before this write end at the last one there; those after it are new.
    auto lastKept = db_.prepare("SELECT coalesce(max(pos), ?1 - 1) FROM posts WHERE pos BETWEEN ?1 AND ?2");
    if (!lastKept) return std::unexpected(lastKept.error());
    lastKept->bind(1, range.first).bind(2, range.last);
    if (auto row = lastKept->step(); !row) return std::unexpected(row.error());
    // This must be read before the inserts below move the maximum. With no floors stored it is
    // range.first - 1, so every floor counts as new. With three stored and five given, the new
    // ones are range.first + 3 and range.first + 4.
    const std::int64_t keptLast = lastKept->integer(0);
    lastKept->reset();
    auto put = db_.prepare("INSERT INTO posts(pos, " + std::string(kPostColumnNames) + ") VALUES(" +
                           placeholders(kPostColumns + 1) + ") ON CONFLICT(pos) DO UPDATE SET " +
                           takeExcluded(kPostColumnNames, "") + " WHERE " +
                           differsFromExcluded("posts", kPostColumnNames));
    if (!put) return std::unexpected(put.error());
    for (std::int64_t i = 0; i < count; ++i) {
      // A floor's position is its index in posts, so the caller's order is the stored order. If a
      // post vanishes from the middle, the later ones shift down and are rewritten.
      put->bind(1, range.first + i);
      bindPost(*put, 2, posts[static_cast<std::size_t>(i)], head.ID);
      if (auto r = put->run(); !r) return r;
    }
    // The new floors wait for the index's steps after the frames (Store::indexPending); a
    // floor that changed is marked by its trigger.
    if (wordsIndexed_) {
      auto pending = db_.prepare("INSERT OR IGNORE INTO post_pending(pos) SELECT pos FROM posts WHERE pos BETWEEN ?1 AND ?2");
      if (!pending) return std::unexpected(pending.error());
      // When no floor was added, the lower bound lies above the upper one and BETWEEN selects
      // nothing: five kept and four given means from range.first + 5 to range.first + 3.
      pending->bind(1, keptLast + 1).bind(2, range.first + count - 1);
      if (auto r = pending->run(); !r) return r;
    }
    auto rest = db_.prepare("DELETE FROM posts WHERE pos BETWEEN ?1 AND ?2");
    if (!rest) return std::unexpected(rest.error());
    // Removes what a longer earlier copy left behind. With no posts given, count is 0 and the
    // whole range is cleared.
    rest->bind(1, range.first + count).bind(2, range.last);
    if (auto r = rest->run(); !r) return r;
    auto kept = keepUnder(db_, settings_.sizeLimit, key);
    if (!kept) return std::unexpected(kept.error());
    evicted = *kept;
    return {};
  });
  // The pages the dropped topics held go back to the file system, in a write of its own.
  if (st && evicted && writable()) (void)db_.exec("PRAGMA incremental_vacuum");
  return st;
}

Result<std::optional<StoredTopic>> Store::topic(std::string_view id) {
  return reading<std::optional<StoredTopic>>(kRead, [&]() -> SqlResult<std::optional<StoredTopic>> {
    // Rows with a null loaded_at hold only a read state, as markRead can create them, so such a
    // topic is reported as not stored.
    auto head = db_.prepare("SELECT key, loaded_at, " + std::string(kTopicColumnNames) +
                            " FROM topics WHERE id = ?1 AND loaded_at IS NOT NULL");
    if (!head) return std::unexpected(head.error());
    head->bind(1, id);
    auto found = head->step();
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    StoredTopic t;
    const std::int64_t key = head->integer(0);
    t.loadedAt = Time::fromUnix(head->integer(1));
    t.head = readTopic(*head, 2);

    const PostRange range = postRange(key);
    auto posts = db_.prepare("SELECT " + std::string(kPostColumnNames) +
                             " FROM posts WHERE pos BETWEEN ?1 AND ?2 ORDER BY pos");
    if (!posts) return std::unexpected(posts.error());
    posts->bind(1, range.first).bind(2, range.last);
    for (;;) {
      auto row = posts->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      // The post's topic ID is supplied from the head rather than from the selected columns.
      t.posts.push_back(readPost(*posts, 0, t.head.ID));
    }
    return t;
  });
}

Status Store::markRead(std::string_view id, std::int64_t floors) {
  if (id.empty()) return {};
  const std::int64_t now = settings_.clock().sec;
  return writing(kWrite, [&]() -> SqlStatus {
    // An unknown topic gets a row with just its ID and read state, so reading is remembered
    // without a stored copy. For a known one, loaded_at and last_floor are left alone.
    auto stmt = db_.prepare(
        "INSERT INTO topics(id, read_at, read_floors) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(id) DO UPDATE SET read_at = excluded.read_at, read_floors = excluded.read_floors");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id).bind(2, now).bind(3, floors);
    return stmt->run();
  });
}

Status Store::saveLastFloor(std::string_view id, std::int64_t floor) {
  return writing(kWrite, [&]() -> SqlStatus {
    // Only updates: for an ID without a row nothing is kept, yet the call succeeds. The topic has
    // to be saved or marked as read first.
    auto stmt = db_.prepare("UPDATE topics SET last_floor = ?2 WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id).bind(2, floor);
    return stmt->run();
  });
}

Result<std::optional<ReadState>> Store::readState(std::string_view id) {
  return reading<std::optional<ReadState>>(kRead, [&]() -> SqlResult<std::optional<ReadState>> {
    auto stmt = db_.prepare("SELECT read_at, read_floors, last_floor FROM topics WHERE id = ?1 AND read_at IS NOT NULL");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, id);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    return readStateRow(*stmt, 0);
  });
}

// Looks up many topics with one prepared statement inside a single read. A topic without a read
// state is simply missing from the map, so callers must not expect an entry for each one.
Result<std::unordered_map<std::string, ReadState>> Store::readStates(const std::vector<Topic>& entries) {
  using Map = std::unordered_map<std::string, ReadState>;
  return reading<Map>(kRead, [&]() -> SqlResult<Map> {
    auto stmt = db_.prepare("SELECT read_at, read_floors, last_floor FROM topics WHERE id = ?1 AND read_at IS NOT NULL");
    if (!stmt) return std::unexpected(stmt.error());
    Map out;
    for (const Topic& t : entries) {
      // Skips repeats that already have an entry; a repeated topic without a read state is just
      // queried again, with the same outcome.
      if (t.ID.empty() || out.contains(t.ID)) continue;
      stmt->bind(1, t.ID);
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (*row) out.emplace(t.ID, readStateRow(*stmt, 0));
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
      // has to come before the next round.
      stmt->reset();
    }
    return out;
  });
}

Result<std::int64_t> Store::usedBytes() {
  // The store:: prefix picks the free function; the bare name would find this member instead.
  return reading<std::int64_t>(kRead, [&] { return store::usedBytes(db_); });
}

Result<std::int64_t> Store::textBytes() {
  return reading<std::int64_t>(kRead, [&] { return store::textBytes(db_); });
}

}  // namespace quorvan::store
