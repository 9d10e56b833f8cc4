// Drafts: text typed but not posted, kept until it is posted or cleared.
#include <string>

#include "store/store_access.h"

namespace quorvan::store {

namespace {

// The text goes into the kind column and is matched again on lookup, so changing one loses sight
// of drafts already saved. The return after the switch covers a value outside the enum.
std::string_view kindName(DraftKind kind) {
  switch (kind) {
    case DraftKind::reply: return "reply";
    case DraftKind::topic: return "topic";
    case DraftKind::message: return "message";
  }
  return "reply";
}

}  // namespace

Status Store::saveDraft(const Draft& d) {
  // Without this, emptying the text would leave the earlier draft to come back. A forum alone does
  // not keep a draft.
  if (d.title.empty() && d.body.empty()) return clearDraft(d.kind, d.target);
  // The time comes from the store's clock in whole seconds; d.savedAt is ignored.
  const std::int64_t now = settings_.clock().sec;
  return writing(kWrite, [&]() -> SqlStatus {
    // OR REPLACE acts only on a unique key conflict, so one draft per kind and target rests on the
    // table's key.
    auto stmt = db_.prepare(
        "INSERT OR REPLACE INTO drafts(kind, target, forum_id, forum_name, title, body, saved_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, kindName(d.kind)).bind(2, d.target).bind(3, d.forumID).bind(4, d.forumName);
    stmt->bind(5, d.title).bind(6, d.body).bind(7, now);
    return stmt->run();
  });
}

Result<std::optional<Draft>> Store::draft(DraftKind kind, std::string_view target) {
  using Out = std::optional<Draft>;
  return reading<Out>(kRead, [&]() -> SqlResult<Out> {
    auto stmt = db_.prepare(
        "SELECT forum_id, forum_name, title, body, saved_at FROM drafts WHERE kind = ?1 AND target = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, kindName(kind)).bind(2, target);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // No row is a successful, empty result, not an error.
    if (!*row) return std::nullopt;
    // Columns count from 0 in SELECT order, though parameters count from 1.
    return Draft{kind, std::string(target), stmt->text(0), stmt->text(1), stmt->text(2), stmt->text(3),
                 Time::fromUnix(stmt->integer(4))};
  });
}

Status Store::clearDraft(DraftKind kind, std::string_view target) {
  return writing(kWrite, [&]() -> SqlStatus {
    // Deleting a draft that does not exist succeeds too.
    auto stmt = db_.prepare("DELETE FROM drafts WHERE kind = ?1 AND target = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, kindName(kind)).bind(2, target);
    return stmt->run();
  });
}

}  // namespace quorvan::store
