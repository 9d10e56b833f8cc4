#pragma once
// The pictures' budget, apart from the text's size limit: what the kept pictures take, the
// pictures shown longest ago giving way, and a topic's pictures going with its stored copy.
// Each runs within the caller's write transaction.
#include <cstdint>

#include "store/sqlite.h"

namespace quorvan::store {

// Bytes of the file that the kept pictures take (the sum of pictureFileBytes).
SqlResult<std::int64_t> pictureBytes(Connection& db);

// Bytes of the file that the picture tables and their indexes take whatever they hold: the
// root page of each. They belong to the pictures, never to the text's size limit.
SqlResult<std::int64_t> pictureTableBytes(Connection& db);

// While the pictures take more than limit bytes, drops the picture shown longest ago, except
// the picture keep; it stops at seven eighths of the limit, so that the next pictures do not
// each drop one. Returns whether it dropped anything.
SqlResult<bool> keepPicturesUnder(Connection& db, std::int64_t limit, std::int64_t keep);

// Drops the topic's links to its pictures, and the pictures that no other topic has.
SqlStatus dropTopicPictures(Connection& db, std::int64_t topicKey);

}  // namespace quorvan::store
