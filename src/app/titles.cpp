// The fixed texts of the screen: list titles, tab titles and the key hints of each view.
#include <string>
#include <vector>

#include "app/concat.h"
#include "app/state.h"
#include "core/utf8text.h"
#include "term/layout.h"
#include "term/sanitize.h"

namespace quorvan::app {

using term::sanitize;

// The forum name and the search words are sanitized before they reach the screen; the other titles
// are constants.
std::string App::topicListTitle() const {
  switch (listKind) {
    case ListKind::forum: return forumName.empty() ? "板块主题" : concat({"板块 · ", sanitize(forumName)});
    case ListKind::featured: return "精华帖";
    case ListKind::footprints: return "足迹";
    case ListKind::search:
      return concat({"搜索：", sanitize(search.words), search.localOnly ? " · 本地结果" : ""});
    case ListKind::latest: break;
  }
  return "全部板块";
}

// An unknown key gets the same title as the notifications tab.
std::string activityTabTitle(std::string_view key) {
  for (const ActivityTab& t : activityTabs) {
    if (t.key == key) return std::string(t.label);
  }
  return "通知";
}

// White space alone also counts as missing, but a value that is kept is returned untrimmed.
std::string valueOr(std::string_view s, std::string_view fallback) {
  return std::string(isBlank(s) ? fallback : s);
}

// The hints are joined with the separator fitHints splits at, and "q 退出" must stay spelled as it
// is compared there.
std::string App::helpText() const {
  switch (view) {
    case View::topics: return "j/k 选择 · o 打开 · g 板块 · ? 帮助 · / 搜索 · h/l 翻页 · t 发帖 · e 精华 · z 足迹 · c 签到 · w 网页 · q 退出";
    case View::topic: return "j/k 跳楼 · u/d 滚动 · ? 帮助 · / 查找 · f 指定楼层 · a 回复 · w 网页 · b 返回 · q 退出";
    case View::activity: return "1主题 2回帖 3收藏 4通知 · ? 帮助 · j/k 选择 · o 打开 · r 刷新 · b 返回 · w 网页 · q 退出";
    case View::messages: return "j/k 选择 · o 查看 · ? 帮助 · s 发私信 · r 刷新 · b 返回 · q 退出";
    case View::help: return "j/k 或 u/d 滚动 · ? / b / Esc 返回 · q 退出";
  }
  return "";
}

// Drops whole hints from the end until the text fits room cells. The messages hints lose "b 返回"
// first, then "r 刷新", while "q 退出" stays. The result can still be wider than room once only the
// kept hints remain.
std::string fitHints(std::string_view hints, int room) {
  constexpr std::string_view kSep = " · ";
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t next = hints.find(kSep, at);
    parts.push_back(hints.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) break;
    at = next + kSep.size();
  }
  const auto joined = [&] {
    std::string out;
    for (std::string_view p : parts) {
      if (!out.empty()) out += kSep;
      out += p;
    }
    return out;
  };
  std::string out = joined();
  // The hints are written most needed first; help and quit always stay.
  for (std::size_t i = parts.size(); term::cellWidth(out) > room && i-- > 0;) {
    if (parts[i] == "? 帮助" || parts[i] == "q 退出") continue;
    // Walking backwards, an erase shifts only parts already passed, so the lower indexes stay
    // valid.
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    out = joined();
  }
  return out;
}

}  // namespace quorvan::app
