// Loaders: fill the state from the site client and switch to the view that shows the result.
// Each marks the state as loading and draws once, so the header shows the mark while the
// request runs; failures end on the status line and leave the shown data alone, together with
// the page, kind and forum it belongs to.
#include <string>
#include <utility>

#include "app/state.h"

namespace quorvan::app {

namespace {

// The header title of a topic list of the given kind, with the current forum name.
std::string listTitleFor(App& a, ListKind kind) {
  const ListKind saved = std::exchange(a.listKind, kind);
  std::string title = a.topicListTitle();
  a.listKind = saved;
  return title;
}

}  // namespace

void App::loadTopicList(const Context& ctx, ListKind kind) {
  if (kind != listKind) page = 1;
  if (kind != ListKind::forum) {
    forumID.clear();
    forumName.clear();
  }
  loading = true;
  render();
  Result<std::vector<core::Topic>> got;
  switch (kind) {
    case ListKind::featured: got = siteClient->FeaturedTopics(ctx, page); break;
    case ListKind::footprints: got = siteClient->Footprints(ctx, page); break;
    case ListKind::forum: got = siteClient->ForumTopics(ctx, forumID, page); break;
    case ListKind::latest: got = siteClient->Topics(ctx, page); break;
  }
  loading = false;
  if (!got) {
    setStatus(listTitleFor(*this, kind) + "加载失败: " + got.error().message);
    // Whoever asked for this list (the page keys, the forum filter, back, this function's own
    // resets) changed page and forum first; the list shown is still the old one.
    page = shownList.page;
    forumID = shownList.forumID;
    forumName = shownList.forumName;
    return;
  }
  topics = std::move(*got);
  shownList = {page, forumID, forumName};
  listKind = kind;
  sel = 0;
  scroll = 0;
  view = View::topics;
  setStatus(topicListTitle() + " · 第 " + std::to_string(page) + " 页 · 已加载 " + std::to_string(topics.size()) + " 个主题");
}

void App::loadTopics(const Context& ctx) { loadTopicList(ctx, ListKind::latest); }

void App::checkin(const Context& ctx) {
  loading = true;
  render();
  auto got = siteClient->Checkin(ctx);
  loading = false;
  if (!got) {
    setStatus("签到失败: " + got.error().message);
    return;
  }
  setStatus(*got);
}

void App::loadMessages(const Context& ctx) {
  loading = true;
  render();
  auto got = siteClient->Messages(ctx);
  loading = false;
  if (!got) {
    setStatus("私信加载失败: " + got.error().message);
    return;
  }
  messages = std::move(*got);
  sel = 0;
  scroll = 0;
  view = View::messages;
  setStatus("已加载 " + std::to_string(messages.size()) + " 条私信");
}

void App::loadActivity(const Context& ctx, const std::string& requested) {
  loading = true;
  render();
  const std::string tab = requested.empty() ? std::string("notifications") : requested;
  auto got = siteClient->UserActivity(ctx, tab);
  loading = false;
  if (!got) {
    setStatus(activityTabTitle(tab) + "加载失败: " + got.error().message);
    return;
  }
  activity = std::move(*got);
  activityTab = tab;
  sel = 0;
  scroll = 0;
  view = View::activity;
  setStatus(activityTabTitle(tab) + " · 已加载 " + std::to_string(activity.size()) + " 条");
}

}  // namespace quorvan::app
