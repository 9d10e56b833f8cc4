// Navigation between views: opening the selected item or a topic by id, reloading, going back.
// A topic in the local store opens at once from there while the fresh copy loads.
#include <optional>

#include "app/concat.h"
#include "app/open_position.h"
#include "app/state.h"
#include "term/layout.h"
#include "term/sanitize.h"

namespace quorvan::app {

using term::clipRunes;
using term::sanitize;

namespace {

template <class T>
bool within(std::int64_t i, const std::vector<T>& v) {
  return i >= 0 && i < static_cast<std::int64_t>(v.size());
}

}  // namespace

void App::openSelected(const Context& ctx) {
  if (view == View::topics) {
    if (!within(sel, topics)) return;
    const core::Topic& entry = topics[static_cast<std::size_t>(sel)];
    std::int64_t floor = listKind == ListKind::footprints ? topicRefFromURL(entry.URL).floor : 0;
    if (listKind == ListKind::search && static_cast<std::size_t>(sel) >= search.localFrom) {
      if (const auto hit = search.floors.find(entry.ID); hit != search.floors.end()) floor = hit->second;
    }
    // Copied: openTopicID replaces the entry it was given while it works.
    std::string id = entry.ID;
    openTopicID(ctx, id, floor);
  } else if (view == View::activity) {
    if (!within(sel, activity)) return;
    const core::ActivityItem& item = activity[static_cast<std::size_t>(sel)];
    TopicRef ref{item.TopicID, item.Floor};
    if (ref.id.empty()) ref = topicRefFromURL(item.URL);
    if (ref.id.empty()) {
      setStatus("当前条目没有可打开的主题链接");
      return;
    }
    openTopicID(ctx, ref.id, ref.floor);
  } else if (view == View::messages) {
    if (!within(sel, messages)) return;
    core::Message& m = messages[static_cast<std::size_t>(sel)];
    m.Unread = false;
    scroll = 0;
    // Made safe before clipping, so the clip measures what the terminal will show.
    setStatus(clipRunes(sanitize(m.From + ": " + m.Content), static_cast<int>(width - 10)));
  }
}

void App::openTopicID(const Context& ctx, const std::string& id, std::int64_t floor) {
  if (id.empty()) return;
  stopMoreFloors();
  std::optional<std::size_t> entry;
  if (view == View::topics && within(sel, topics) && topics[static_cast<std::size_t>(sel)].ID == id)
    entry = static_cast<std::size_t>(sel);
  const View fromView = view;
  const std::int64_t fromSel = sel;
  const std::int64_t fromScroll = scroll;
  // What the user had read before this open decides the floor it opens at.
  const std::optional<store::ReadState> before = readStateOf(id);
  std::size_t coming = 0;  // floors the fresh load named but did not send (fetched afterwards)
  // Switches to the topic now in topic and posts, at the given floor (0: the first, at the top).
  const auto showTopic = [&](std::int64_t at) {
    view = View::topic;
    backView = fromView;
    backSel = fromSel;
    backScroll = fromScroll;
    sel = at < 1 ? 0 : floorToIndex(posts, at);
    scroll = 0;
    setStatus("共 " + std::to_string(posts.size() + coming) + " 楼 · j/k 在楼层间跳转 · b 返回");
    if (sel >= 1) {
      layout();  // floorStarts of the new topic
      scrollToPost(sel);
    }
  };

  // The stored copy goes on screen with the loading mark, in the frame of the key.
  std::optional<store::StoredTopic> stored = storedTopic(id);
  if (stored) {
    topic = std::move(stored->head);
    if (topic.ID.empty()) topic.ID = id;
    setPosts(std::move(stored->posts));
    local.storedAt.topic = stored->loadedAt;
    showTopic(openingFloor(floor, posts, before));
  }
  // What the status says of the stored copy, for a load that cannot reach the site.
  const std::string storedStatus = status;
  if (local.storeOnly()) {
    if (stored) markTopicRead();
    endOffline(stored.has_value(), storedStatus, "这个主题");
    return;
  }

  loading = true;
  render();
  const Operation op = startOperation(ctx);
  auto got = siteClient->Topic(op.ctx(), id, nearFloors(floor, before));
  // The floors are wrapped for the view while the stop keys still end the load.
  std::optional<PostLinesCache> wrapped;
  if (got && !op.stopped()) wrapped = wrapAhead(got->posts, op.ctx());
  loading = false;
  if (!got || op.stopped()) {
    setFailure(op, "主题打开失败: ", got ? Error{} : got.error());
    if (stored) markTopicRead();  // the stored copy stays on screen
    if (stillOffline()) endOffline(stored.has_value(), storedStatus, "这个主题");
    return;
  }
  siteAnswered();
  core::Topic head = std::move(got->topic);
  if (head.ID.empty()) head.ID = id;
  if (head.Title.empty()) head.Title = entry ? topics[*entry].Title : std::string();
  core::Topic base;
  if (entry) {
    base = topics[*entry];
  } else {
    base.ID = head.ID;
  }
  // The floor selected in the stored copy stays selected, unless the open asks for one that
  // only the fresh copy has (the first floor added since the last read).
  const std::int64_t kept = stored ? floorNumberAt(posts, static_cast<std::size_t>(sel)) : 0;
  const std::int64_t storedLast = stored && !posts.empty() ? floorNumberAt(posts, posts.size() - 1) : 0;
  // A topic that came in part opens by floor number (its places do not count what is to come).
  const bool inPart = !got->more.empty() || got->failedFloors > 0;
  const std::int64_t asked = inPart ? openingFloorInPart(floor, got->posts, before) : floor;
  topic = mergeTopic(base, head);
  setPosts(std::move(got->posts));
  if (wrapped) adoptWrapped(std::move(*wrapped));
  if (entry) topics[*entry] = mergeTopic(topics[*entry], topic);
  coming = got->more.size();
  showTopic(stored ? floorAfterRefresh(asked, posts, before, kept, storedLast) : openingFloor(asked, posts, before));
  keepTopic();
  fetchMoreFloors(got->more, got->failedFloors);
}

void App::reload(const Context& ctx) {
  if (view == View::topic) {
    stopMoreFloors();
    loading = true;
    render();
    const Operation op = startOperation(ctx);
    const std::int64_t selected = floorNumberAt(posts, static_cast<std::size_t>(std::max<std::int64_t>(sel, 0)));
    auto got = siteClient->Topic(op.ctx(), topic.ID, {selected});
    std::optional<PostLinesCache> wrapped;
    if (got && !op.stopped()) wrapped = wrapAhead(got->posts, op.ctx());
    loading = false;
    if (!got || op.stopped()) {
      setFailure(op, "刷新失败: ", got ? Error{} : got.error());
      if (stillOffline()) setStatus(concat({"离线模式 · ", status}));  // the stored copy stays
      return;
    }
    // The fresh head is merged into the one shown, as when the topic was opened: a topic page
    // names no reply or view count (and the demo data no forum), which the list had given; a
    // head that came back without an id keeps the one shown.
    siteAnswered();
    topic = mergeTopic(topic, got->topic);
    const bool inPart = !got->more.empty() || got->failedFloors > 0;
    setPosts(std::move(got->posts));
    if (wrapped) adoptWrapped(std::move(*wrapped));
    if (inPart && selected > 0) {
      // The same floor, at its place in the part that came, and on the screen.
      sel = floorToIndex(posts, selected);
      layout();
      scrollToPost(sel);
    }
    keepTopic();
    setStatus("已刷新 · 共 " + std::to_string(posts.size() + got->more.size()) + " 楼");
    fetchMoreFloors(got->more, got->failedFloors);
  } else if (view == View::topics) {
    loadTopicList(ctx, listKind);
  } else if (view == View::activity) {
    loadActivity(ctx, activityTab);
  } else if (view == View::messages) {
    loadMessages(ctx);
  }
}

void App::back(const Context& ctx) {
  if (view == View::topic && backView) {
    view = *backView;
    sel = backSel;
    scroll = backScroll;
    backView.reset();
    setStatus("已返回");
    return;
  }
  if (view == View::topics) {
    if (listKind != ListKind::latest) {
      page = 1;
      loadTopics(ctx);
    }
    return;
  }
  view = View::topics;
  sel = 0;
  scroll = 0;
  setStatus("返回主题列表");
}

}  // namespace quorvan::app
