#include "store/eviction.h"

#include <algorithm>
#include <vector>

#include "store/picture_budget.h"
#include "store/schema.h"

namespace quorvan::store {

namespace {

// Topic keys in the order they give way: read (or, never read, loaded) longest ago first.
SqlResult<std::vector<std::int64_t>> oldestFirst(Connection& db, std::string_view where, std::int64_t keep) {
  auto stmt = db.prepare("SELECT key FROM topics WHERE key != ?1 AND " + std::string(where) +
                         " ORDER BY coalesce(read_at, loaded_at, 0), key");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, keep);
  return stmt->integers();
}

// The full-text index keeps what a transaction adds to it in memory until the transaction
// ends or a savepoint is taken: a savepoint writes it out, so that the pages measured include
// the index of the topic just written.
SqlStatus writeOutIndex(Connection& db) { return db.exec("SAVEPOINT index_out; RELEASE index_out"); }

}  // namespace

SqlResult<std::int64_t> usedBytes(Connection& db) {
  auto pages = db.queryInteger("PRAGMA page_count");
  if (!pages) return pages;
  auto free = db.queryInteger("PRAGMA freelist_count");
  if (!free) return free;
  auto size = db.queryInteger("PRAGMA page_size");
  if (!size) return size;
  return (*pages - *free) * *size;
}

SqlResult<std::int64_t> textBytes(Connection& db) {
  auto used = usedBytes(db);
  if (!used) return used;
  auto pictures = pictureBytes(db);
  if (!pictures) return pictures;
  auto tables = pictureTableBytes(db);
  if (!tables) return tables;
  return std::max<std::int64_t>(*used - *pictures - *tables, 0);
}

SqlResult<bool> keepUnder(Connection& db, std::int64_t limit, std::int64_t keep) {
  if (limit <= 0) return false;
  if (auto st = writeOutIndex(db); !st) return std::unexpected(st.error());
  auto used = textBytes(db);
  if (!used) return std::unexpected(used.error());
  if (*used <= limit) return false;
  const std::int64_t target = limit - limit / 8;

  auto dropPosts = db.prepare("DELETE FROM posts WHERE pos BETWEEN ?1 AND ?2");
  if (!dropPosts) return std::unexpected(dropPosts.error());
  auto dropCopy = db.prepare(
      "UPDATE topics SET title = NULL, author = NULL, author_id = NULL, category = NULL, replies = NULL, "
      "views = NULL, pinned = NULL, url = NULL, updated_s = NULL, updated_ns = NULL, updated_tz = NULL, "
      "loaded_at = NULL WHERE key = ?1");
  if (!dropCopy) return std::unexpected(dropCopy.error());
  auto dropRow = db.prepare("DELETE FROM topics WHERE key = ?1");
  if (!dropRow) return std::unexpected(dropRow.error());

  bool dropped = false;
  // First the stored copies, then (rarely: only read states are left) the read states.
  struct Pass {
    std::string_view where;
    Statement* drop;
  };
  const Pass passes[] = {{"loaded_at IS NOT NULL", &*dropCopy}, {"1", &*dropRow}};
  for (const Pass& pass : passes) {
    auto keys = oldestFirst(db, pass.where, keep);
    if (!keys) return std::unexpected(keys.error());
    for (std::int64_t key : *keys) {
      const PostRange range = postRange(key);
      dropPosts->bind(1, range.first).bind(2, range.last);
      if (auto st = dropPosts->run(); !st) return std::unexpected(st.error());
      if (auto st = dropTopicPictures(db, key); !st) return std::unexpected(st.error());
      pass.drop->bind(1, key);
      if (auto st = pass.drop->run(); !st) return std::unexpected(st.error());
      dropped = true;
      auto now = textBytes(db);
      if (!now) return std::unexpected(now.error());
      if (*now <= target) return true;
    }
  }
  return dropped;
}

}  // namespace quorvan::store
