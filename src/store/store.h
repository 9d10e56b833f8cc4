#pragma once
// The local store: an SQLite file beside the configuration that keeps what the client has
// loaded (topic lists per kind, forum and page; topics with all their floors; the private
// messages; the activity tabs), what the user has read (per topic: when, how many floors it
// had then, the floor last selected), the drafts of unsent text, and the pictures of the
// stored topics as they were fetched (within a budget of their own).
//
// It never costs the user anything: a file that cannot be used is an error value from open,
// and the client goes on without a store (a closed Store: reads find nothing, writes do
// nothing); a damaged file is moved aside under a name that says so and a fresh one is made;
// two clients share the file (write-ahead log, a busy time-out, one short transaction per
// write); a kill loses nothing that was committed, and every write is one transaction.
//
// Every method runs on the caller's thread and returns at once; the clock is read through
// the settings, so that tests can set it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/records.h"
#include "core/time.h"
#include "store/picture_space.h"
#include "store/sqlite.h"
#include "store/store_file.h"

namespace quorvan::store {

// The store's file name, in the configuration file's directory.
inline constexpr std::string_view kStoreFileName = "quorvan.db";
// The size the file is kept under unless the settings say otherwise: 1,000 topics of 50
// floors take about 10 MB, so this keeps some 6,000 such topics.
inline constexpr std::int64_t kDefaultSizeLimit = 64LL << 20;
// The pictures' own budget (see imageLimit); 64 MB holds some 250 pictures of 250 KB.
inline constexpr std::int64_t kDefaultImageLimit = 64LL << 20;
// How long a write waits for another client's write to end before it gives up.
inline constexpr std::chrono::milliseconds kDefaultBusyTimeout{1000};

enum class StoreMode {
  off,        // no file is touched; the store is closed
  readOnly,   // an existing store is read, nothing is ever written (demo mode)
  readWrite,
};

struct StoreSettings {
  std::string path;  // the file; its directory must exist
  StoreMode mode = StoreMode::readWrite;
  // Above this many bytes, the topics read longest ago are dropped (the one just written
  // stays); 0 or less: no limit.
  std::int64_t sizeLimit = kDefaultSizeLimit;
  // The pictures' budget, in bytes of the file, apart from the size limit: above it the
  // pictures shown longest ago are dropped (the one just kept stays), and a picture never
  // makes text give way. 0 or less: no picture is kept.
  std::int64_t imageLimit = kDefaultImageLimit;
  std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout;
  std::function<Time()> clock = [] { return Time::now(); };
};

// Which topic list: kind "latest", "featured", "footprints" or "forum", the forum's id for
// "forum" (else empty), and the page from 1.
struct TopicListKey {
  std::string kind;
  std::string forumID;
  std::int64_t page = 1;
};

struct StoredTopicList {
  std::vector<Topic> topics;
  std::string forumName;  // the forum's display name, for a "forum" list
  Time loadedAt;
};

struct StoredTopic {
  Topic head;
  std::vector<Post> posts;
  Time loadedAt;
};

struct StoredMessages {
  std::vector<Message> messages;
  Time loadedAt;
};

struct StoredActivity {
  std::vector<ActivityItem> items;
  Time loadedAt;
};

// A picture as it was fetched.
struct StoredPicture {
  std::string bytes;  // encoded, as they came
  Time fetchedAt;
};

// A stored topic that a local search found.
struct SearchHit {
  Topic head;
  std::int64_t floor = 0;  // the first floor whose author or text holds a word; 0: the title or the author does
  Time readAt;             // when it was last read (else loaded)
  bool operator==(const SearchHit&) const = default;
};
// How many floors a step of Store::indexPending indexes at most: a few milliseconds' work.
inline constexpr std::size_t kIndexStep = 100;

// How many topics a local search gives at most.
inline constexpr std::size_t kSearchLimit = 200;

// What the user has read of a topic.
struct ReadState {
  Time readAt;                 // when the topic was last shown
  std::int64_t floors = 0;     // how many floors it had then
  std::int64_t lastFloor = 0;  // the floor selected when the user last left it (0: none kept)
  bool operator==(const ReadState&) const = default;
};

enum class DraftKind {
  reply,    // target: the topic id
  topic,    // target: empty (there is one new-topic draft)
  message,  // target: the recipient's user id
};

struct Draft {
  DraftKind kind = DraftKind::reply;
  std::string target;
  std::string forumID;    // new topic only
  std::string forumName;  // new topic only
  std::string title;      // new topic only
  std::string body;
  Time savedAt;  // set by the store
  bool operator==(const Draft&) const = default;
};

class Store {
 public:
  // A closed store.
  Store() = default;

  // Opens (or makes) the store that the settings name. Mode off gives a closed store; so does
  // read-only when the file does not exist. Errors: the file cannot be made or opened (a
  // read-only directory, a full disk), another client holds it locked beyond the busy
  // time-out, it is a store of a newer version or another program's database (both left as
  // they are), or it is damaged and could not be moved aside. A damaged file is otherwise
  // moved aside and a fresh store made; notice() then says so.
  static Result<Store> open(StoreSettings settings);

  bool isOpen() const { return db_.isOpen(); }
  bool writable() const { return isOpen() && settings_.mode == StoreMode::readWrite; }
  // A text for the user about what opening had to do (a damaged file moved aside), once.
  const std::optional<std::string>& notice() const { return notice_; }
  const std::string& path() const { return settings_.path; }

  // ---- what was loaded: each save is one transaction that replaces what was kept ----
  Status saveTopicList(const TopicListKey& key, std::string_view forumName, const std::vector<Topic>& topics);
  Result<std::optional<StoredTopicList>> topicList(const TopicListKey& key);

  // Keeps the topic and its floors, and records it as read now with posts.size() floors (the
  // floor last selected stays). Then drops the topics read longest ago while the file is
  // over its size limit.
  Status saveTopic(const Topic& head, const std::vector<Post>& posts);
  Result<std::optional<StoredTopic>> topic(std::string_view id);

  Status saveMessages(const std::vector<Message>& messages);
  Result<std::optional<StoredMessages>> messages();

  Status saveActivity(std::string_view tab, const std::vector<ActivityItem>& items);
  Result<std::optional<StoredActivity>> activity(std::string_view tab);

  // ---- what was read ----
  // The topic was shown now with this many floors (a stored copy shown without a fetch).
  Status markRead(std::string_view id, std::int64_t floors);
  // The floor selected when the user leaves the topic.
  Status saveLastFloor(std::string_view id, std::int64_t floor);
  Result<std::optional<ReadState>> readState(std::string_view id);
  // The read states of the entries of a list that have one, by topic id.
  Result<std::unordered_map<std::string, ReadState>> readStates(const std::vector<Topic>& entries);

  // ---- drafts ----
  // Keeps the draft (savedAt is set to now); one with no title and no body clears it.
  Status saveDraft(const Draft& draft);
  Result<std::optional<Draft>> draft(DraftKind kind, std::string_view target);
  Status clearDraft(DraftKind kind, std::string_view target);

  // ---- search ----
  // The stored topics whose title, author or floors (authors and texts) hold every word of
  // query (cut at white space; Latin letters match in either case, other text as it is),
  // read most recently first, at most limit. A blank query finds nothing. Words of three
  // characters or more are looked up in the index; shorter ones in the rows themselves.
  Result<std::vector<SearchHit>> search(std::string_view query, std::size_t limit = kSearchLimit);
  // Puts the words of at most floors of the floors written since their words were last indexed
  // into the index, oldest write first (the search finds the others by reading them). Returns
  // whether some are still waiting. Meant for the time after a frame: a topic's write leaves
  // its floors to these steps, so that keeping a topic costs little more than its rows.
  Result<bool> indexPending(std::size_t floors = kIndexStep);

  // ---- pictures ----
  // Keeps the picture fetched from url (its encoded bytes, as they came) as one of the
  // pictures of the stored topic topicID, in place of what was kept for url before; then
  // drops the pictures shown longest ago while the pictures are over their budget. Nothing is
  // kept for a topic the store does not hold, or when the budget is 0 or the picture alone
  // would exceed it. Errors: no address, no bytes, or more than kMaxPictureBytes.
  Status savePicture(std::string_view topicID, std::string_view url, std::string_view bytes);
  // The picture kept for url, which is then marked as shown now.
  Result<std::optional<StoredPicture>> picture(std::string_view url);

  // Bytes of the file in use (the pages that hold data).
  Result<std::int64_t> usedBytes();
  // What the size limit measures: the bytes in use less what the pictures take.
  Result<std::int64_t> textBytes();
  // What the pictures' budget measures: the bytes of the file the kept pictures take.
  Result<std::int64_t> pictureBytes();

 private:
  Store(StoreSettings settings, Connection db, FileID file)
      : settings_(std::move(settings)), db_(std::move(db)), file_(file) {}

  // One read (in a read transaction, so that it sees one state of the file) or one write (in
  // a write transaction). A closed store reads nothing and a read-only one writes nothing.
  // The bodies and their helpers are in store/store_access.h.
  template <class T, class F>
  Result<T> reading(std::string_view what, F&& body);
  template <class F>
  Status writing(std::string_view what, F&& body);
  // The user's text for a failed read or write. A failure that shows the file damaged first
  // moves the file aside and starts a fresh store (when the store may write).
  Error failure(const SqlError& e, std::string_view what);

  StoreSettings settings_;
  Connection db_;
  FileID file_;  // the file db_ has open, which a damaged file must still be to be moved aside
  std::optional<std::string> notice_;
  // The file has the words' index (a store always has it; a benchmark's copy may lack it).
  bool wordsIndexed_ = true;
};

}  // namespace quorvan::store
