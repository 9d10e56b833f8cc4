// Pictures as they were fetched, kept for their topics within a budget of their own.
#include <string>

#include "store/picture_budget.h"
#include "store/picture_space.h"
#include "store/store_access.h"

namespace quorvan::store {

// Keeps fetched pictures in the database, keyed by address and linked to topics, under a byte
// limit from the settings. A save checks its input, then in one write upserts the picture's row,
// stores the bytes under that row's key, links the key to the topic and drops pictures if the
// limit asks for it. A read joins the row with its bytes and then refreshes used_at in a separate
// write. Times come from the settings' clock, in seconds.
Status Store::savePicture(std::string_view topicID, std::string_view url, std::string_view bytes) {
  if (url.empty()) return std::unexpected(Error{"图片没有地址，未保存"});
  if (bytes.empty()) return std::unexpected(Error{"图片没有内容，未保存"});
  if (static_cast<std::int64_t>(bytes.size()) > kMaxPictureBytes)
    return std::unexpected(Error{"图片超过 8 MiB，未保存"});
  // Unlike the refusals above, these cases report success with nothing stored: a store that can't
  // be written, a limit of zero or less, or no topic to link to.
  if (!writable() || settings_.imageLimit <= 0 || topicID.empty()) return {};
  const std::int64_t now = settings_.clock().sec;
  bool evicted = false;
  auto st = writing(kWrite, [&]() -> SqlStatus {
    auto topic = db_.prepare("SELECT key FROM topics WHERE id = ?1 AND loaded_at IS NOT NULL");
    if (!topic) return std::unexpected(topic.error());
    topic->bind(1, topicID);
    auto found = topic->step();
    if (!found) return std::unexpected(found.error());
    // A topic that was only marked as read has a row with a null loaded_at, so it counts as absent
    // here and gets no pictures.
    if (!*found) return {};
    const std::int64_t topicKey = topic->integer(0);
    topic->reset();

    auto pageSize = db_.queryInteger("PRAGMA page_size");
    if (!pageSize) return std::unexpected(pageSize.error());
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t share = pictureFileBytes(size, static_cast<std::int64_t>(url.size()), *pageSize);
    // Tested before the first insert, so a picture that would exceed the whole limit by itself
    // leaves the tables as they were.
    if (share > settings_.imageLimit) return {};

    // On conflict the row is updated in place and keeps its key, so links from other topics to the
    // same address stay valid. RETURNING yields the key for an insert and an update alike.
    auto row = db_.prepare(
        "INSERT INTO pictures(url, size, file_bytes, fetched_at, used_at) VALUES(?1, ?2, ?3, ?4, ?4) "
        "ON CONFLICT(url) DO UPDATE SET size = excluded.size, file_bytes = excluded.file_bytes, "
        "fetched_at = excluded.fetched_at, used_at = excluded.used_at RETURNING key");
    if (!row) return std::unexpected(row.error());
    row->bind(1, url).bind(2, size).bind(3, share).bind(4, now);
    auto made = row->step();
    if (!made) return std::unexpected(made.error());
    const std::int64_t key = row->integer(0);
    row->reset();

    // An address saved before already has bytes under this key, hence the replace.
    auto put = db_.prepare("INSERT OR REPLACE INTO picture_bytes(key, bytes) VALUES(?1, ?2)");
    if (!put) return std::unexpected(put.error());
    put->bind(1, key).bindBlob(2, bytes);
    if (auto r = put->run(); !r) return r;
    auto link = db_.prepare("INSERT OR IGNORE INTO picture_topics(topic, picture) VALUES(?1, ?2)");
    if (!link) return std::unexpected(link.error());
    link->bind(1, topicKey).bind(2, key);
    if (auto r = link->run(); !r) return r;

    // Runs within the same write, after the new row is in, and is told which key was just saved.
    auto kept = keepPicturesUnder(db_, settings_.imageLimit, key);
    if (!kept) return std::unexpected(kept.error());
    evicted = *kept;
    return {};
  });
  // The pages of the dropped pictures go back to the file system, in a write of its own.
  if (st && evicted && writable()) (void)db_.exec("PRAGMA incremental_vacuum");
  return st;
}

Result<std::optional<StoredPicture>> Store::picture(std::string_view url) {
  struct Found {
    std::int64_t key = 0;
    StoredPicture picture;
  };
  auto found = reading<std::optional<Found>>(kRead, [&]() -> SqlResult<std::optional<Found>> {
    auto stmt = db_.prepare(
        "SELECT p.key, p.fetched_at, b.bytes FROM pictures p JOIN picture_bytes b ON b.key = p.key WHERE p.url = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, url);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    return Found{stmt->integer(0), StoredPicture{stmt->blob(2), Time::fromUnix(stmt->integer(1))}};
  });
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::nullopt;
  // Marked as shown in a write of its own; the picture is there even when the mark fails (the
  // file busy beyond the time-out): it then only gives way a little sooner.
  const std::int64_t now = settings_.clock().sec;
  (void)writing(kWrite, [&]() -> SqlStatus {
    auto used = db_.prepare("UPDATE pictures SET used_at = ?2 WHERE key = ?1");
    if (!used) return std::unexpected(used.error());
    // If the row has gone since the read, the update matches nothing and still succeeds.
    used->bind(1, (*found)->key).bind(2, now);
    return used->run();
  });
  return std::move((*found)->picture);
}

Result<std::int64_t> Store::pictureBytes() {
  return reading<std::int64_t>(kRead, [&] { return store::pictureBytes(db_); });
}

}  // namespace quorvan::store
