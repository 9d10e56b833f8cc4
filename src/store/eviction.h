#pragma once
// The size limit: the topics read longest ago give way first.
#include <cstdint>

#include "store/sqlite.h"

namespace quorvan::store {

// Bytes of the file's pages that hold data (free pages not counted).
SqlResult<std::int64_t> usedBytes(Connection& db);

// What the size limit measures: the pages in use less what the pictures take, their tables'
// own pages included (they have a budget of their own, picture_budget.h). The full-text index counts as text.
SqlResult<std::int64_t> textBytes(Connection& db);

// Within the caller's write transaction: while the text takes more than limit bytes, drops the
// stored copy (head, floors and pictures) of the topic read longest ago, except the topic keep; once no
// copy is left to drop, the read states themselves, oldest first. It stops at seven eighths of
// the limit, so that the next writes do not each drop a topic. Returns whether it dropped
// anything; a limit of 0 or less is no limit.
SqlResult<bool> keepUnder(Connection& db, std::int64_t limit, std::int64_t keep);

}  // namespace quorvan::store
