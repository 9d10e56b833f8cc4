// The local search: the words of the stored topics, through the trigram index (store/schema.cpp,
// version 3) for words it can find and through the rows themselves for shorter ones.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/record_rows.h"
#include "store/schema.h"
#include "store/search_words.h"
#include "store/store_access.h"

namespace quorvan::store {

namespace {

// Where a word was found in a topic: the smallest post position, or kInTitle for its title or
// author (which comes before every floor).
using Places = std::unordered_map<std::int64_t, std::int64_t>;
inline constexpr std::int64_t kInTitle = -1;

void note(Places& places, std::int64_t key, std::int64_t where) {
  auto [it, added] = places.try_emplace(key, where);
  if (!added) it->second = std::min(it->second, where);
}

// Words of three characters or more: the index gives the rows that hold all of the word's
// trigrams (detail=none keeps no positions, so not necessarily together), and the rows are read
// to check that they hold the word. Of a topic's floors only the first that does is wanted, so
// the rest of its candidates are skipped: a word that most floors hold costs one read per topic.
SqlStatus indexedPlaces(Connection& db, const SearchWord& word, Places& places) {
  struct Pass {
    const char* candidates;
    const char* row;
    bool floors;
  };
  const Pass passes[] = {
      // The topics and floors not indexed yet are all candidates.
      {"SELECT rowid FROM topic_words WHERE topic_words MATCH ?1 UNION SELECT key FROM topic_pending ORDER BY 1",
       "SELECT title, author FROM topics WHERE key = ?1", false},
      {"SELECT rowid FROM post_words WHERE post_words MATCH ?1 UNION SELECT pos FROM post_pending ORDER BY 1",
       "SELECT content, author FROM posts WHERE pos = ?1", true},
  };
  for (const Pass& pass : passes) {
    auto candidates = db.prepare(pass.candidates);
    if (!candidates) return std::unexpected(candidates.error());
    candidates->bind(1, std::string_view(word.trigrams));
    auto rows = candidates->integers();
    if (!rows) return std::unexpected(rows.error());
    auto row = db.prepare(pass.row);
    if (!row) return std::unexpected(row.error());
    std::int64_t found = -1;  // the topic whose first hit is known
    for (const std::int64_t id : *rows) {
      const std::int64_t key = pass.floors ? id / kMaxStoredFloors : id;
      if (key == found) continue;
      row->bind(1, id);
      auto got = row->step();
      if (!got) return std::unexpected(got.error());
      const bool holds = *got && (word.in(row->textView(0)) || word.in(row->textView(1)));
      row->reset();
      if (!holds) continue;
      note(places, key, pass.floors ? id : kInTitle);
      found = key;
    }
  }
  return {};
}

// Shorter words: the rows themselves. Of a topic's floors only the first that holds the word is
// wanted, so each step starts at the next topic's range.
SqlStatus scannedPlaces(Connection& db, const SearchWord& word, Places& places) {
  auto titles = db.prepare("SELECT key FROM topics WHERE title LIKE ?1 ESCAPE '\\' OR author LIKE ?1 ESCAPE '\\'");
  if (!titles) return std::unexpected(titles.error());
  titles->bind(1, std::string_view(word.pattern));
  auto keys = titles->integers();
  if (!keys) return std::unexpected(keys.error());
  for (const std::int64_t key : *keys) note(places, key, kInTitle);

  auto floor = db.prepare(
      "SELECT pos FROM posts WHERE pos >= ?2 AND (content LIKE ?1 ESCAPE '\\' OR author LIKE ?1 ESCAPE '\\') "
      "ORDER BY pos LIMIT 1");
  if (!floor) return std::unexpected(floor.error());
  for (std::int64_t from = 0;;) {
    floor->bind(1, std::string_view(word.pattern)).bind(2, from);
    auto row = floor->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    const std::int64_t pos = floor->integer(0);
    const std::int64_t key = pos / kMaxStoredFloors;
    note(places, key, pos);
    floor->reset();
    from = (key + 1) * kMaxStoredFloors;
  }
}

// The topics (by key) that hold the word, each with where it first does. A topic whose copy
// was dropped has no title and no floors left to find.
SqlResult<Places> placesOf(Connection& db, const SearchWord& word) {
  Places places;
  const auto st = word.indexed() ? indexedPlaces(db, word, places) : scannedPlaces(db, word, places);
  if (!st) return std::unexpected(st.error());
  return places;
}

}  // namespace

Result<bool> Store::indexPending(std::size_t floors) {
  if (floors == 0) return true;
  bool more = false;
  auto st = writing(kWrite, [&]() -> SqlStatus {
    // Up to `floors` rows waiting in pending (by their key column) put into the index words
    // from their table's columns, then no longer waiting.
    const auto step = [&](const std::string& words, const std::string& table, const std::string& key,
                          const std::string& columns, const std::string& pending) -> SqlStatus {
      const std::string waiting = "SELECT " + key + " FROM " + pending + " ORDER BY " + key + " LIMIT ?1";
      for (const std::string& sql : {"INSERT INTO " + words + "(rowid, " + columns + ") SELECT " + key + ", " + columns +
                                         " FROM " + table + " WHERE " + key + " IN (" + waiting + ")",
                                     "DELETE FROM " + pending + " WHERE " + key + " IN (" + waiting + ")"}) {
        auto stmt = db_.prepare(sql);
        if (!stmt) return std::unexpected(stmt.error());
        stmt->bind(1, static_cast<std::int64_t>(floors));
        if (auto r = stmt->run(); !r) return r;
      }
      return {};
    };
    // Titles first (a topic's write leaves one), then floors.
    if (auto r = step("topic_words", "topics", "key", "title, author", "topic_pending"); !r) return r;
    if (auto r = step("post_words", "posts", "pos", "author, content", "post_pending"); !r) return r;
    auto left = db_.queryInteger("SELECT EXISTS (SELECT 1 FROM post_pending) OR EXISTS (SELECT 1 FROM topic_pending)");
    if (!left) return std::unexpected(left.error());
    more = *left != 0;
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return more;
}

Result<std::vector<SearchHit>> Store::search(std::string_view query, std::size_t limit) {
  const std::vector<SearchWord> words = searchWords(query);
  if (words.empty() || limit == 0) return std::vector<SearchHit>{};
  return reading<std::vector<SearchHit>>(kRead, [&]() -> SqlResult<std::vector<SearchHit>> {
    Places found;
    for (std::size_t i = 0; i < words.size(); ++i) {
      auto here = placesOf(db_, words[i]);
      if (!here) return std::unexpected(here.error());
      if (i == 0) {
        found = std::move(*here);
        continue;
      }
      for (auto it = found.begin(); it != found.end();) {
        const auto there = here->find(it->first);
        if (there == here->end()) {
          it = found.erase(it);
          continue;
        }
        it->second = std::min(it->second, there->second);
        ++it;
      }
      if (found.empty()) break;
    }

    auto head = db_.prepare("SELECT coalesce(read_at, loaded_at), " + std::string(kTopicColumnNames) +
                            " FROM topics WHERE key = ?1 AND loaded_at IS NOT NULL");
    if (!head) return std::unexpected(head.error());
    struct Found {
      SearchHit hit;
      std::int64_t key;
      std::int64_t where;
    };
    std::vector<Found> hits;
    hits.reserve(found.size());
    for (const auto& [key, where] : found) {
      head->bind(1, key);
      auto row = head->step();
      if (!row) return std::unexpected(row.error());
      if (*row) hits.push_back(Found{SearchHit{readTopic(*head, 1), 0, Time::fromUnix(head->integer(0))}, key, where});
      head->reset();
    }
    std::sort(hits.begin(), hits.end(), [](const Found& a, const Found& b) {
      if (a.hit.readAt.sec != b.hit.readAt.sec) return a.hit.readAt.sec > b.hit.readAt.sec;
      return a.key > b.key;
    });
    if (hits.size() > limit) hits.resize(limit);

    auto floor = db_.prepare("SELECT floor FROM posts WHERE pos = ?1");
    if (!floor) return std::unexpected(floor.error());
    std::vector<SearchHit> out;
    out.reserve(hits.size());
    for (Found& f : hits) {
      if (f.where != kInTitle) {
        floor->bind(1, f.where);
        auto row = floor->step();
        if (!row) return std::unexpected(row.error());
        if (*row) f.hit.floor = floor->integer(0);
        floor->reset();
      }
      out.push_back(std::move(f.hit));
    }
    return out;
  });
}

}  // namespace quorvan::store
