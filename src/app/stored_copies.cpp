// The stored copies of lists, topics, messages and activity tabs: shown in the frame of the key
// that asks for them while the fresh copy loads (or instead of it, offline), and replaced by
// it. What the user has read comes from the same store: the "+N" of a list entry.
#include <utility>

#include "app/concat.h"
#include "app/open_position.h"
#include "app/reltime.h"
#include "app/state.h"
#include "store/read_position.h"

namespace quorvan::app {

namespace {

std::string_view kindName(ListKind kind) {
  switch (kind) {
    case ListKind::featured: return "featured";
    case ListKind::footprints: return "footprints";
    case ListKind::forum: return "forum";
    case ListKind::search: return "search";  // never kept: a search is made afresh
    case ListKind::latest: break;
  }
  return "latest";
}

store::TopicListKey listKey(ListKind kind, const std::string& forumID, std::int64_t page) {
  return store::TopicListKey{std::string(kindName(kind)), kind == ListKind::forum ? forumID : std::string(), page};
}

}  // namespace

std::optional<store::ReadState> App::readStateOf(const std::string& id) {
  if (const auto known = local.reads.find(id); known != local.reads.end()) return known->second;
  auto got = store.readState(id);
  if (!got) {
    noteStoreTrouble(got.error());
    return std::nullopt;
  }
  if (*got) local.reads[id] = **got;
  return *got;
}

std::optional<std::int64_t> App::newFloorsOf(const core::Topic& entry) const {
  const auto known = local.reads.find(entry.ID);
  if (known == local.reads.end()) return std::nullopt;
  // The JSON:API's latest list counts the opening post among the comments; the pages do not.
  const bool withOpening = siteClient != nullptr && siteClient->cfg.APIMode && listKind == ListKind::latest;
  return store::newFloorCount(entry, known->second,
                              withOpening ? store::ReplyCount::withOpening : store::ReplyCount::afterOpening);
}

std::string App::storedMark() const {
  const std::optional<core::Time>* at = nullptr;
  switch (view) {
    case View::topics: at = &local.storedAt.topics; break;
    case View::topic: at = &local.storedAt.topic; break;
    case View::messages: at = &local.storedAt.messages; break;
    case View::activity: at = &local.storedAt.activity; break;
    case View::help: return "";
  }
  if (!*at) return "";
  return concat({" · 本地副本 ", relTimeAt(**at, clockNow())});
}

bool App::showStoredList(ListKind kind) {
  // A list loaded again in place (a reload) is on screen already.
  if (view == View::topics && kind == listKind && !topics.empty() && page == shownList.page &&
      forumID == shownList.forumID)
    return false;
  auto got = store.topicList(listKey(kind, forumID, page));
  if (!got) noteStoreTrouble(got.error());
  if (!got || !*got) return false;
  store::StoredTopicList& stored = **got;
  topics = std::move(stored.topics);
  if (kind == ListKind::forum && forumName.empty()) forumName = stored.forumName;
  shownList = {page, forumID, forumName};
  listKind = kind;
  sel = 0;
  scroll = 0;
  view = View::topics;
  local.storedAt.topics = stored.loadedAt;
  keepListReads();
  return true;
}

bool App::showStoredMessages() {
  if (view == View::messages) return false;
  auto got = store.messages();
  if (!got) noteStoreTrouble(got.error());
  if (!got || !*got) return false;
  messages = std::move((*got)->messages);
  sel = 0;
  scroll = 0;
  view = View::messages;
  local.storedAt.messages = (*got)->loadedAt;
  return true;
}

bool App::showStoredActivity(const std::string& tab) {
  if (view == View::activity && activityTab == tab) return false;
  auto got = store.activity(tab);
  if (!got) noteStoreTrouble(got.error());
  if (!got || !*got) return false;
  activity = std::move((*got)->items);
  activityTab = tab;
  sel = 0;
  scroll = 0;
  view = View::activity;
  local.storedAt.activity = (*got)->loadedAt;
  return true;
}

std::optional<store::StoredTopic> App::storedTopic(const std::string& id) {
  auto got = store.topic(id);
  if (!got) {
    noteStoreTrouble(got.error());
    return std::nullopt;
  }
  return std::move(*got);
}

void App::endOffline(bool stored, const std::string& loaded, std::string_view missing) {
  setStatus(stored ? concat({"离线模式 · ", loaded}) : concat({"离线模式: 本地没有存储", missing}));
}

void App::keepListReads() {
  auto got = store.readStates(topics);
  if (!got) {
    noteStoreTrouble(got.error());
    return;
  }
  for (auto& [id, state] : *got) local.reads[id] = state;
}

void App::keepList() {
  local.storedAt.topics.reset();
  keepListReads();
  queueStoreWrite([key = listKey(listKind, forumID, page), name = forumName, list = topics](
                      store::Store& s, const App&) { return s.saveTopicList(key, name, list); });
}

void App::keepMessages() {
  local.storedAt.messages.reset();
  queueStoreWrite([list = messages](store::Store& s, const App&) { return s.saveMessages(list); });
}

void App::keepActivity() {
  local.storedAt.activity.reset();
  queueStoreWrite(
      [tab = activityTab, items = activity](store::Store& s, const App&) { return s.saveActivity(tab, items); });
}

void App::keepTopic() {
  local.storedAt.topic.reset();
  // Without a store there is no reading history, in this run either.
  if (topic.ID.empty() || !store.writable()) return;
  store::ReadState& read = local.reads[topic.ID];
  read.readAt = clockNow();
  read.floors = static_cast<std::int64_t>(posts.size());
  // The posts are taken when the write is made: on screen still, or held since (setPosts).
  local.postsWaiting.push_back(postsRevision);
  queueStoreWrite([head = topic, revision = postsRevision](store::Store& s, const App& a) -> Status {
    const std::vector<core::Post>* floors = a.postsOfRevision(revision);
    return floors ? s.saveTopic(head, *floors) : Status{};
  });
}

void App::markTopicRead() {
  if (topic.ID.empty() || !store.writable()) return;
  store::ReadState& read = local.reads[topic.ID];
  read.readAt = clockNow();
  read.floors = static_cast<std::int64_t>(posts.size());
  queueStoreWrite(
      [id = topic.ID, floors = read.floors](store::Store& s, const App&) { return s.markRead(id, floors); });
}

}  // namespace quorvan::app
