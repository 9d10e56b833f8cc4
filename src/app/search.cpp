// The search list: `/` in a topic list asks for words and shows what the site finds for them,
// page by page (h / l), as a list of its own kind; its first page is followed by the local
// store's hits that the site did not give, marked "（本地）". Offline, or when the site cannot
// be reached, the list is the store's hits alone ("本地结果"). A search list is never kept in
// the store: it is made afresh each time.
#include <string>
#include <utility>

#include "app/concat.h"
#include "app/state.h"
#include "core/utf8text.h"
#include "term/sanitize.h"

namespace quorvan::app {

namespace {

constexpr std::string_view kSearchTitle = "搜索站点 (Enter 搜索 · Esc 取消)";

std::string quoted(const std::string& words) { return concat({"「", term::sanitize(words), "」"}); }

}  // namespace

std::vector<store::SearchHit> App::localHits(const std::string& words) {
  auto got = store.search(words);
  if (!got) {
    noteStoreTrouble(got.error());
    return {};
  }
  return std::move(*got);
}

void App::promptSearch(const Context& ctx) {
  auto [text, ok] = editLines(std::string(kSearchTitle), false);
  const std::string words(trimSpace(text));
  if (!ok || words.empty()) {
    setStatus(std::string(kCancelled));
    return;
  }
  // What is on screen stays, with its words and page, when the search fails.
  const SearchList before = search;
  const std::int64_t pageBefore = page;
  search.words = words;
  page = 1;
  if (!loadSearch(ctx)) {
    search = before;
    page = pageBefore;
  }
}

bool App::loadSearch(const Context& ctx) {
  const std::string words = search.words;
  const auto show = [&](std::vector<core::Topic> list, bool localOnly) {
    topics = std::move(list);
    search.localOnly = localOnly;
    shownList = {page, "", ""};
    forumID.clear();
    forumName.clear();
    listKind = ListKind::search;
    sel = 0;
    scroll = 0;
    view = View::topics;
    local.storedAt.topics.reset();
    keepListReads();
  };
  const auto showLocal = [&](std::string_view why) {
    if (page > 1) {
      page = shownList.page;
      setStatus("本地结果只有一页");
      return false;
    }
    std::vector<core::Topic> list = withLocalHits({}, localHits(words), search);
    show(std::move(list), true);
    setStatus(topics.empty() ? concat({why, "本地没有找到与", quoted(words), "相关的主题"})
                             : concat({why, "本地结果 · ", std::to_string(topics.size()), " 个主题"}));
    return true;
  };
  if (local.offline) return showLocal("");

  loading = true;
  render();
  const Operation op = startOperation(ctx);
  auto got = fetchTopicList(op.ctx(), ListPage{ListKind::search, "", page, words});
  loading = false;
  if (!got || op.stopped()) {
    if (!op.stopped() && !got && got.error().kind == ErrorKind::unreachable && page == 1) {
      local.unreachable = true;
      return showLocal("无法连接站点 · ");
    }
    setFailure(op, "搜索失败: ", got ? Error{} : got.error());
    page = shownList.page;
    return false;
  }
  if (got->empty() && page > 1) {  // past the last page: the page shown stays
    page = shownList.page;
    setStatus(concat({"搜索", quoted(words), " · 没有更多结果"}));
    return false;
  }
  const std::size_t fromSite = got->size();
  std::vector<core::Topic> list;
  if (page == 1) {
    list = withLocalHits(std::move(*got), localHits(words), search);
  } else {  // later pages are the site's alone
    list = std::move(*got);
    search.localFrom = list.size();
    search.floors.clear();
  }
  show(std::move(list), false);
  if (topics.empty()) {
    setStatus(concat({"没有找到与", quoted(words), "相关的主题"}));
    return true;
  }
  std::string status = concat({"搜索", quoted(words), " · 第 ", std::to_string(page), " 页 · 站点 ",
                               std::to_string(fromSite), " 个"});
  if (topics.size() > fromSite) status += concat({" · 本地 ", std::to_string(topics.size() - fromSite), " 个"});
  setStatus(std::move(status));
  return true;
}

}  // namespace quorvan::app
