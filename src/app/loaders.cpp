// Loaders: fill the state from the site client and switch to the view that shows the result.
// Each marks the state as loading and draws once, so the header shows the mark while the
// request runs; failures end on the status line and leave the shown data alone, together with
// the page, kind and forum it belongs to. The user can stop a load that waits (Esc, q, Ctrl+C):
// a stopped load shows nothing of what it got. What the local store keeps of the load is shown
// in that first drawing (and stays when the load fails); offline it is all there is.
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

std::string listLoaded(const App& a) {
  return a.topicListTitle() + " · 第 " + std::to_string(a.page) + " 页 · 已加载 " + std::to_string(a.topics.size()) +
         " 个主题";
}

std::string messagesLoaded(const App& a) { return "已加载 " + std::to_string(a.messages.size()) + " 条私信"; }

std::string activityLoaded(const App& a) {
  return activityTabTitle(a.activityTab) + " · 已加载 " + std::to_string(a.activity.size()) + " 条";
}

}  // namespace

void App::siteAnswered() {
  if (local.siteAnswered()) local.notices.emplace_back("已连接站点，回到在线模式");
}

void App::setFailure(const Operation& op, std::string_view prefix, const Error& e) {
  local.unreachable = !op.stopped() && e.kind == ErrorKind::unreachable;
  // An answer of any kind (an error page too) shows that the site can be reached again.
  if (!op.stopped() && !local.unreachable) siteAnswered();
  if (op.stopped()) {
    setStatus(std::string(kCancelled));
  } else {
    setStatus(std::string(prefix) + e.message);
  }
}

void App::loadTopicList(const Context& ctx, ListKind kind) {
  if (kind == ListKind::search) {  // a page of the search list, or its reload (app/search.cpp)
    loadSearch(ctx);
    return;
  }
  if (kind != listKind) page = 1;
  if (kind != ListKind::forum) {
    forumID.clear();
    forumName.clear();
  }
  const bool stored = showStoredList(kind);
  if (local.storeOnly()) {
    if (!stored) {
      page = shownList.page;
      forumID = shownList.forumID;
      forumName = shownList.forumName;
    }
    endOffline(stored, listLoaded(*this), "这一页");
    return;
  }
  loading = true;
  render();
  const Operation op = startOperation(ctx);
  Result<std::vector<core::Topic>> got = fetchTopicList(op.ctx(), ListPage{kind, forumID, page, ""});
  loading = false;
  if (!got || op.stopped()) {
    setFailure(op, listTitleFor(*this, kind) + "加载失败: ", got ? Error{} : got.error());
    // Whoever asked for this list (the page keys, the forum filter, back, this function's own
    // resets) changed page and forum first; the list shown is still the old one.
    page = shownList.page;
    forumID = shownList.forumID;
    forumName = shownList.forumName;
    if (stillOffline()) endOffline(stored, listLoaded(*this), "这一页");
    return;
  }
  siteAnswered();
  topics = std::move(*got);
  shownList = {page, forumID, forumName};
  listKind = kind;
  sel = 0;
  scroll = 0;
  view = View::topics;
  keepList();
  setStatus(listLoaded(*this));
}

void App::loadTopics(const Context& ctx) { loadTopicList(ctx, ListKind::latest); }

void App::checkin(const Context& ctx) {
  loading = true;
  render();
  const Operation op = startOperation(ctx);
  auto got = siteClient->Checkin(op.ctx());
  loading = false;
  if (!got) {  // a check-in that went through is reported even when stopped late
    setFailure(op, "签到失败: ", got.error());
    return;
  }
  siteAnswered();
  setStatus(*got);
}

void App::loadMessages(const Context& ctx) {
  const bool stored = showStoredMessages();
  if (local.storeOnly()) {
    endOffline(stored, messagesLoaded(*this), "私信");
    return;
  }
  loading = true;
  render();
  const Operation op = startOperation(ctx);
  auto got = siteClient->Messages(op.ctx());
  loading = false;
  if (!got || op.stopped()) {
    setFailure(op, "私信加载失败: ", got ? Error{} : got.error());
    if (stillOffline()) endOffline(stored, messagesLoaded(*this), "私信");
    return;
  }
  siteAnswered();
  messages = std::move(*got);
  sel = 0;
  scroll = 0;
  view = View::messages;
  keepMessages();
  setStatus(messagesLoaded(*this));
}

void App::loadActivity(const Context& ctx, const std::string& requested) {
  const std::string tab = requested.empty() ? std::string("notifications") : requested;
  const bool stored = showStoredActivity(tab);
  if (local.storeOnly()) {
    endOffline(stored, activityLoaded(*this), activityTabTitle(tab));
    return;
  }
  loading = true;
  render();
  const Operation op = startOperation(ctx);
  auto got = siteClient->UserActivity(op.ctx(), tab);
  loading = false;
  if (!got || op.stopped()) {
    setFailure(op, activityTabTitle(tab) + "加载失败: ", got ? Error{} : got.error());
    if (stillOffline()) endOffline(stored, activityLoaded(*this), activityTabTitle(tab));
    return;
  }
  siteAnswered();
  activity = std::move(*got);
  activityTab = tab;
  sel = 0;
  scroll = 0;
  view = View::activity;
  keepActivity();
  setStatus(activityLoaded(*this));
}

}  // namespace quorvan::app
