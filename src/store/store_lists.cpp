// Lists as last loaded: topic lists (per kind, forum and page), the private messages and the
// activity tabs. Each list is one row of lists and its entries in the table of its kind.
#include <string>
#include <vector>

#include "store/record_rows.h"
#include "store/store_access.h"

namespace quorvan::store {

namespace {

// Lists kept at most; the ones loaded longest ago give way. A list is a page of a few dozen
// entries, so they stay small beside the topics.
constexpr std::int64_t kMaxLists = 200;

// One list's identity: what it holds ("topics", "messages", "activity"), its kind or tab,
// its forum and page.
struct ListRef {
  std::string_view what;
  // For "activity" this holds the tab; for "messages" it is empty.
  std::string_view kind;
  std::string_view forumID;
  std::int64_t page = 1;
};

// The entries of one record kind: their table and how a record becomes columns.
template <class R>
struct EntryTable {
  // Table and column names are joined into the SQL text, as they cannot be bound, so they must
  // stay constants and never come from input.
  std::string_view table;
  std::string_view columns;
  // Must equal the number of names in columns, since the placeholders of the insert are made from
  // it.
  int count;
  // The int is the first parameter to fill; in read it is the first column to take.
  void (*bind)(Statement&, int, const R&);
  R (*read)(const Statement&, int);
};

const EntryTable<Topic> kTopicEntries{"list_topics", kTopicColumnNames, kTopicColumns, bindTopic, readTopic};
const EntryTable<Message> kMessageEntries{"list_messages", kMessageColumnNames, kMessageColumns, bindMessage,
                                          readMessage};
const EntryTable<ActivityItem> kActivityEntries{"list_activity", kActivityColumnNames, kActivityColumns,
                                                bindActivityItem, readActivityItem};
// dropLists clears the tables named here, so the table of a new record kind has to be added as
// well.
constexpr std::string_view kEntryTables[] = {"list_topics", "list_messages", "list_activity"};

// A bare key does not tell which table holds its entries, so each key is tried in all of them;
// where it has none, the delete simply removes nothing. Entries go before their rows in lists.
// With no keys, nothing is deleted.
SqlStatus dropLists(Connection& db, const std::vector<std::int64_t>& keys) {
  for (std::string_view table : kEntryTables) {
    auto stmt = db.prepare("DELETE FROM " + std::string(table) + " WHERE list = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    for (std::int64_t key : keys) {
      stmt->bind(1, key);
      if (auto st = stmt->run(); !st) return st;
    }
  }
  auto stmt = db.prepare("DELETE FROM lists WHERE key = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  for (std::int64_t key : keys) {
    stmt->bind(1, key);
    if (auto st = stmt->run(); !st) return st;
  }
  return {};
}

// Drops the lists beyond the newest kMaxLists.
SqlStatus trimLists(Connection& db) {
  // SQLite accepts OFFSET only after LIMIT, and -1 means no limit. With 203 lists the newest 200
  // are skipped and the 3 oldest come back. Lists loaded in the same second are ordered by key,
  // which keeps the choice definite.
  auto stmt = db.prepare("SELECT key FROM lists ORDER BY loaded_at DESC, key DESC LIMIT -1 OFFSET ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, kMaxLists);
  // The keys are gathered before the first delete, so the query is not reading rows while they are
  // being removed.
  const auto old = stmt->integers();
  if (!old) return std::unexpected(old.error());
  return dropLists(db, *old);
}

// Replaces the list: its row takes the load time and forum name, its entries become items.
template <class R>
SqlStatus replaceList(Connection& db, const ListRef& ref, std::string_view forumName, std::int64_t now,
                      const EntryTable<R>& entries, const std::vector<R>& items) {
  // A conflict updates the row in place, so a list keeps its key across saves and its old entries
  // can still be found and cleared below. RETURNING gives the key whether the row was inserted or
  // updated. The ON CONFLICT clause needs a unique index over the same four columns.
  auto upsert = db.prepare(
      "INSERT INTO lists(what, kind, forum_id, page, forum_name, loaded_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
      "ON CONFLICT(what, kind, forum_id, page) DO UPDATE SET forum_name = excluded.forum_name, "
      "loaded_at = excluded.loaded_at RETURNING key");
  if (!upsert) return std::unexpected(upsert.error());
  upsert->bind(1, ref.what).bind(2, ref.kind).bind(3, ref.forumID).bind(4, ref.page).bind(5, forumName).bind(6, now);
  auto row = upsert->step();
  if (!row) return std::unexpected(row.error());
  // The key is copied out before the reset, after which the row can no longer be read.
  const std::int64_t key = upsert->integer(0);
  upsert->reset();

  // Old entries go first; otherwise a page that shrank from 30 entries to 20 would keep its last
  // 10. For a new list this deletes nothing.
  auto clear = db.prepare("DELETE FROM " + std::string(entries.table) + " WHERE list = ?1");
  if (!clear) return std::unexpected(clear.error());
  clear->bind(1, key);
  if (auto st = clear->run(); !st) return st;
  // Two more placeholders than the record has columns, for list and idx: a record of 5 columns
  // gets 7.
  auto insert = db.prepare("INSERT INTO " + std::string(entries.table) + "(list, idx, " + std::string(entries.columns) +
                           ") VALUES(" + placeholders(entries.count + 2) + ")");
  if (!insert) return std::unexpected(insert.error());
  // idx counts from 0 and preserves the order of items. With no items the row in lists still
  // stands, so the list later reads as loaded but empty.
  for (std::size_t i = 0; i < items.size(); ++i) {
    insert->bind(1, key).bind(2, static_cast<std::int64_t>(i));
    // Parameters 1 and 2 are list and idx, so the record starts at 3.
    entries.bind(*insert, 3, items[i]);
    if (auto st = insert->run(); !st) return st;
  }
  // Trimming runs inside the caller's write transaction, so the new list and the dropped ones are
  // committed together.
  return trimLists(db);
}

template <class R>
struct FoundList {
  std::vector<R> items;
  std::string forumName;
  Time loadedAt;
};

// Reads the row in lists first, then the entries under its key. The two queries agree only because
// callers run them in one read transaction; between them, another client could otherwise replace
// the entries.
template <class R>
SqlResult<std::optional<FoundList<R>>> findList(Connection& db, const ListRef& ref, const EntryTable<R>& entries) {
  auto head = db.prepare(
      "SELECT key, forum_name, loaded_at FROM lists WHERE what = ?1 AND kind = ?2 AND forum_id = ?3 AND page = ?4");
  if (!head) return std::unexpected(head.error());
  head->bind(1, ref.what).bind(2, ref.kind).bind(3, ref.forumID).bind(4, ref.page);
  auto found = head->step();
  if (!found) return std::unexpected(found.error());
  // Empty means the list was never saved or has been dropped; a list saved without entries comes
  // back as a value with no items.
  if (!*found) return std::nullopt;
  FoundList<R> list;
  const std::int64_t key = head->integer(0);
  list.forumName = head->text(1);
  list.loadedAt = Time::fromUnix(head->integer(2));

  auto stmt = db.prepare("SELECT " + std::string(entries.columns) + " FROM " + std::string(entries.table) +
                         " WHERE list = ?1 ORDER BY idx");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, key);
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    // Only the record's own columns are selected, so reading starts at column 0, unlike the
    // insert, where list and idx come first.
    list.items.push_back(entries.read(*stmt, 0));
  }
  return list;
}

// The result holds views into key, so key must outlive it.
ListRef topicListRef(const TopicListKey& key) { return {"topics", key.kind, key.forumID, key.page}; }
// The tab takes the place of the kind, with forum and page fixed, so each tab has exactly one
// list. The view of tab is borrowed, not copied.
ListRef activityRef(std::string_view tab) { return {"activity", tab, "", 1}; }
constexpr ListRef kMessagesRef{"messages", "", "", 1};

}  // namespace

Status Store::saveTopicList(const TopicListKey& key, std::string_view forumName, const std::vector<Topic>& topics) {
  // The clock is read before the transaction starts, so the load time does not include a wait for
  // another client's write.
  const std::int64_t now = settings_.clock().sec;
  return writing(kWrite, [&] { return replaceList(db_, topicListRef(key), forumName, now, kTopicEntries, topics); });
}

Result<std::optional<StoredTopicList>> Store::topicList(const TopicListKey& key) {
  using Out = std::optional<StoredTopicList>;
  return reading<Out>(kRead, [&]() -> SqlResult<Out> {
    auto found = findList(db_, topicListRef(key), kTopicEntries);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    // The items and name are moved out, since found is not used again.
    return StoredTopicList{std::move((*found)->items), std::move((*found)->forumName), (*found)->loadedAt};
  });
}

Status Store::saveMessages(const std::vector<Message>& messages) {
  const std::int64_t now = settings_.clock().sec;
  // The messages have one fixed identity, so each save replaces the whole earlier set instead of
  // adding to it.
  return writing(kWrite, [&] { return replaceList(db_, kMessagesRef, "", now, kMessageEntries, messages); });
}

Result<std::optional<StoredMessages>> Store::messages() {
  using Out = std::optional<StoredMessages>;
  return reading<Out>(kRead, [&]() -> SqlResult<Out> {
    auto found = findList(db_, kMessagesRef, kMessageEntries);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    return StoredMessages{std::move((*found)->items), (*found)->loadedAt};
  });
}

Status Store::saveActivity(std::string_view tab, const std::vector<ActivityItem>& items) {
  const std::int64_t now = settings_.clock().sec;
  // Saving one tab replaces only that tab's entries, though trimming afterwards may drop any kind
  // of list, as the limit is shared.
  return writing(kWrite, [&] { return replaceList(db_, activityRef(tab), "", now, kActivityEntries, items); });
}

Result<std::optional<StoredActivity>> Store::activity(std::string_view tab) {
  using Out = std::optional<StoredActivity>;
  return reading<Out>(kRead, [&]() -> SqlResult<Out> {
    // A tab name that was never saved matches no row and gives an empty result.
    auto found = findList(db_, activityRef(tab), kActivityEntries);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    return StoredActivity{std::move((*found)->items), (*found)->loadedAt};
  });
}

}  // namespace quorvan::store
