// The key table. The rows with a label make the help page, section by section, in this order.
#include "app/key_table.h"
#include "term/keys.h"

#include "app/state.h"

namespace quorvan::app {

using term::Key;

namespace {

using term::kBackspace;
using term::kCtrlC;
using term::kCtrlE;
using term::kCtrlH;
using term::kCtrlJ;
using term::kCtrlL;
using term::kCtrlO;
using term::kCtrlP;
using term::kCtrlU;
using term::kCtrlX;
using term::kEnter;

// Matches one exact character. Case counts, so a letter that should work either way is listed
// twice, as 'j' and 'J' are, while 'g' and 'G' can mean different things.
constexpr KeyChord ch(char32_t c) { return KeyChord{Key::byte, c}; }
// The character is 0 here, the same value keyAction puts in for a key that is not a byte; any
// other value would keep the chord from ever matching.
constexpr KeyChord key(Key k) { return KeyChord{k, 0}; }

// Builds a row that the help page shows under section. One label may describe a pair of keys, as
// "u / d" does; the second key then gets its own action through bind, without a second help line.
KeyEntry row(std::vector<KeyChord> keys, KeyPlaces where, KeyAction action, HelpSection section,
             std::string_view label, std::string_view text) {
  KeyEntry e;
  e.keys = std::move(keys);
  e.where = where;
  e.action = action;
  e.section = section;
  e.label = label;
  e.text = text;
  return e;
}

// A key without a row of its own on the help page.
KeyEntry bind(std::vector<KeyChord> keys, KeyPlaces where, KeyAction action) {
  // The empty label is what keeps the entry off the help page; keyAction does not look at labels,
  // so the key works like any other.
  return row(std::move(keys), where, action, HelpSection::none, {}, {});
}

using A = KeyAction;
using S = HelpSection;

}  // namespace

// Gives the place to look keys up in for a view. The switch has no default, so a new View needs a
// case here before its keys can be found.
KeyPlaces placeOf(View v) {
  switch (v) {
    case View::topics: return kInTopics;
    case View::topic: return kInTopic;
    case View::messages: return kInMessages;
    case View::activity: return kInActivity;
    case View::help: return kInHelp;
  }
  // No bits set: a lookup with this place skips every entry and finds no action.
  return 0;
}

std::string_view helpSectionTitle(HelpSection s) {
  switch (s) {
    case HelpSection::general: return "通用";
    case HelpSection::topicList: return "主题列表";
    case HelpSection::topicView: return "主题详情";
    case HelpSection::editor: return "编辑器";
    case HelpSection::activity: return "我的动态";
    // Entries made by bind carry this section, which has no heading of its own.
    case HelpSection::none: break;
  }
  return "";
}

// The order of the entries matters twice: it is the order of lines within a help section, and
// keyAction takes the first entry that fits. The 'n' of kInFind stands before the 'n' of kInViews,
// so a place with both bits would give findNext. One key may appear many times as long as the
// places tell the entries apart: 'g' picks a forum in the topic list and goes to the top in a
// topic. The digits 1 to 4 share one action, so which tab was meant has to be read from the event
// itself.
const std::vector<KeyEntry>& keyTable() {
  // Built on the first call and kept until the program ends, so references to the table and its
  // entries stay valid between calls.
  static const std::vector<KeyEntry> table = {
      // 通用
      row({ch('j'), ch('J'), key(Key::down)}, kInLists, A::selectNext, S::general, "j / k 或 ↑ / ↓",
          "选择条目；详情中跳到下一楼 / 上一楼"),
      bind({ch('k'), ch('K'), key(Key::up)}, kInLists, A::selectPrevious),
      row({ch('u'), ch('U')}, kInLists, A::scrollUp, S::general, "u / d", "向上 / 向下滚动内容"),
      bind({ch('d'), ch('D')}, kInLists, A::scrollDown),
      row({key(Key::pageUp)}, kInViews | kInHelp, A::screenUp, S::general, "PgUp / PgDn", "按屏滚动"),
      bind({key(Key::pageDown)}, kInViews | kInHelp, A::screenDown),
      row({ch('o'), ch('O'), ch(kEnter)}, kInViews, A::open, S::general, "o / Enter", "打开当前条目"),
      row({ch('r'), ch('R')}, kInViews, A::reload, S::general, "r", "刷新当前页面"),
      row({ch('b'), ch('B')}, kInViews, A::back, S::general, "b", "返回"),
      row({ch('?')}, kInViews, A::openHelp, S::general, "?", "打开 / 关闭本帮助页"),
      row({ch('/')}, kInViews | kInHelp, A::find, S::general, "/",
          "在主题、私信、动态和本页中查找；在主题列表中搜索站点和本地存储"),
      row({ch('n')}, kInFind, A::findNext, S::general, "n / N", "查找时：下一处 / 上一处（此时 n 不打开我的动态），Esc 结束查找"),
      bind({ch('N')}, kInFind, A::findPrevious),
      bind({key(Key::escape)}, kInFind, A::endFind),
      row({ch('G')}, kInViews, A::bottom, S::general, "G", "滚动到底部"),
      row({ch('q'), ch('Q'), ch(kCtrlC)}, kInViews | kInHelp, A::quit, S::general, "q / Ctrl+C", "退出"),
      row({ch(kCtrlL)}, kInViews | kInHelp, A::redraw, S::general, "Ctrl+L", "重绘整个屏幕"),
      // 主题列表
      row({ch('g')}, kInTopics, A::forumFilter, S::topicList, "g", "选择板块（默认全部板块）"),
      row({ch('h'), ch('H'), key(Key::left)}, kInTopics, A::previousPage, S::topicList, "h / l 或 ← / →",
          "上一页 / 下一页"),
      bind({ch('l'), ch('L'), key(Key::right)}, kInTopics, A::nextPage),
      row({ch('t'), ch('T')}, kInViews, A::newTopic, S::topicList, "t", "发布新主题并选择板块"),
      row({ch('e'), ch('E')}, kInViews, A::featured, S::topicList, "e", "浏览精华帖"),
      row({ch('z'), ch('Z')}, kInViews, A::footprints, S::topicList, "z", "浏览足迹"),
      row({ch('c'), ch('C')}, kInViews, A::checkin, S::topicList, "c", "每日签到"),
      row({ch('n'), ch('N')}, kInViews, A::notifications, S::topicList, "n",
          "我的动态（主题 / 回帖 / 收藏 / 通知）"),
      row({ch('m'), ch('M')}, kInViews, A::messages, S::topicList, "m", "私信列表"),
      row({ch('s'), ch('S')}, kInViews, A::message, S::topicList, "s", "发私信（私信列表中回复所选私信）"),
      row({ch('y')}, kInLists, A::copyLink, S::topicList, "y", "复制当前主题链接"),
      row({ch('w')}, kInLists, A::openLink, S::topicList, "w", "在浏览器中打开当前主题链接"),
      // 主题详情
      row({ch('j'), ch('J'), key(Key::down)}, kInTopic, A::selectNext, S::topicView, "j / k",
          "跳到下一楼 / 上一楼"),
      bind({ch('k'), ch('K'), key(Key::up)}, kInTopic, A::selectPrevious),
      row({ch('u'), ch('U')}, kInTopic, A::scrollUp, S::topicView, "u / d", "在长楼层内逐步滚动，不跳楼"),
      bind({ch('d'), ch('D')}, kInTopic, A::scrollDown),
      row({ch('f'), ch('F')}, kInTopic, A::jumpFloor, S::topicView, "f", "输入楼层号跳转"),
      row({ch('g')}, kInTopic | kInMessages | kInActivity, A::top, S::topicView, "g",
          "回到顶部（私信与我的动态中同样）"),
      row({ch('a'), ch('A')}, kInViews, A::reply, S::topicView, "a", "回复当前主题 / 楼层"),
      row({ch('y')}, kInTopic, A::copyLink, S::topicView, "y", "复制当前楼层链接"),
      row({ch('w')}, kInTopic, A::openLink, S::topicView, "w", "在浏览器中打开当前楼层链接"),
      row({ch('i'), ch('I')}, kInViews, A::togglePictures, S::topicView, "i", "显示 / 隐藏帖子中的图片"),
      // 编辑器
      row({ch(kEnter)}, kInEditor, A::submit, S::editor, "Enter", "提交"),
      row({ch(kCtrlJ)}, kInEditor, A::newLine, S::editor, "Ctrl+J", "插入换行"),
      row({ch(kCtrlE)}, kInEditor, A::emoji, S::editor, "Ctrl+E", "打开 emoji 选择器"),
      row({ch(kCtrlP)}, kInEditor, A::preview, S::editor, "Ctrl+P", "切换 Markdown 预览"),
      row({ch(kCtrlO)}, kInEditor, A::outsideEditor, S::editor, "Ctrl+O",
          "在自己的编辑器中编辑（$VISUAL / $EDITOR / vi）"),
      row({ch(kCtrlX)}, kInEditor, A::dropMention, S::editor, "Ctrl+X", "删除回复预填的 @用户 #楼层"),
      row({ch(kCtrlU)}, kInEditor, A::clear, S::editor, "Ctrl+U", "清空输入"),
      row({key(Key::escape)}, kInEditor | kInPicker, A::cancel, S::editor, "Esc", "取消"),
      bind({key(Key::left)}, kInEditor, A::cursorLeft),
      bind({key(Key::right)}, kInEditor, A::cursorRight),
      bind({key(Key::up)}, kInEditor, A::cursorUp),
      bind({key(Key::down)}, kInEditor, A::cursorDown),
      bind({key(Key::home)}, kInEditor, A::lineHome),
      bind({key(Key::end)}, kInEditor, A::lineEnd),
      bind({ch(kBackspace), ch(kCtrlH)}, kInEditor, A::deleteBefore),
      bind({key(Key::del)}, kInEditor, A::deleteAfter),
      // 我的动态
      row({ch('1'), ch('2'), ch('3'), ch('4')}, kInActivity, A::activityTab, S::activity, "1 / 2 / 3 / 4",
          "我的主题 / 回帖 / 收藏 / 通知"),
      // Keys the help page does not list: the help view's own keys (its key hints tell them),
      // the pickers' (their rows tell them).
      bind({ch('j'), ch('J'), ch('d'), ch('D'), key(Key::down)}, kInHelp, A::lineDown),
      bind({ch('k'), ch('K'), ch('u'), ch('U'), key(Key::up)}, kInHelp, A::lineUp),
      bind({ch('?'), ch('b'), ch('B'), key(Key::escape)}, kInHelp, A::closeHelp),
      bind({ch(kEnter), ch(kCtrlJ)}, kInPicker, A::choose),
      bind({key(Key::left), key(Key::up)}, kInPicker, A::pickPrevious),
      bind({key(Key::right), key(Key::down)}, kInPicker, A::pickNext),
  };
  return table;
}

// Finds what a key means in a place by walking the table from the top. The cost is a scan of the
// whole table for a key that is bound nowhere, which is small at the pace of typing.
std::optional<KeyAction> keyAction(KeyPlaces place, const term::InputEvent& e) {
  // A paste or any other event that is not a key has no action, whatever text it carries.
  if (e.kind != term::InputEvent::Kind::key) return std::nullopt;
  // The character counts only for byte keys. For the others it is set to 0, so that the comparison
  // with a chord made by key() depends on the key alone.
  const KeyChord pressed{e.key, e.key == Key::byte ? e.ch : 0};
  for (const KeyEntry& entry : keyTable()) {
    // Places are bit sets, and one shared bit is enough: the Escape entry for kInEditor |
    // kInPicker answers a lookup from either.
    if ((entry.where & place) == 0) continue;
    for (const KeyChord& k : entry.keys) {
      // The whole chord has to be equal. Enter and Ctrl+J are therefore separate keys in the
      // editor, where one submits and the other breaks the line, and a picker that accepts both
      // lists both.
      if (k == pressed) return entry.action;
    }
  }
  // An unbound key is an empty result rather than an action, so the caller decides what happens;
  // App::findKey, for one, lets such a key go on to the view.
  return std::nullopt;
}

}  // namespace quorvan::app
