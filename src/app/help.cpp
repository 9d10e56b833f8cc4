// The help view: every key, by the part of the program it works in.
#include <array>
#include <string_view>
#include <vector>

#include "app/concat.h"
#include "app/state.h"

namespace quorvan::app {
namespace {

struct HelpSection {
  std::string_view title;
  std::vector<std::string_view> rows;  // key column padded inside each text
};

const std::array<HelpSection, 5>& helpSections() {
  static const std::array<HelpSection, 5> sections{{
    {"通用",
     {
         "j / k 或 ↑ / ↓    选择条目；详情中跳到下一楼 / 上一楼",
         "u / d              向上 / 向下滚动内容",
         "PgUp / PgDn        按屏滚动",
         "o / Enter          打开当前条目",
         "r                  刷新当前页面",
         "b                  返回",
         "?                  打开 / 关闭本帮助页",
         "q / Ctrl+C         退出",
      }},
    {"主题列表",
     {
         "g                  选择板块（默认全部板块）",
         "h / l 或 ← / →    上一页 / 下一页",
         "t                  发布新主题并选择板块",
         "e                  浏览精华帖",
         "z                  浏览足迹",
         "c                  每日签到",
         "n                  我的动态（主题 / 回帖 / 收藏 / 通知）",
         "m                  私信列表",
         "y                  复制当前主题链接",
      }},
    {"主题详情",
     {
         "j / k              跳到下一楼 / 上一楼",
         "u / d              在长楼层内逐步滚动，不跳楼",
         "f                  输入楼层号跳转",
         "g / G              回到顶部 / 滚动到底部",
         "a                  回复当前主题 / 楼层",
         "y                  复制当前楼层链接",
      }},
    {"编辑器",
     {
         "Enter              提交",
         "Ctrl+J             插入换行",
         "Ctrl+E             打开 emoji 选择器",
         "Ctrl+P             切换 Markdown 预览",
         "Ctrl+X             删除回复预填的 @用户 #楼层",
         "Ctrl+U             清空输入",
         "Esc                取消",
      }},
    {"我的动态",
     {
         "1 / 2 / 3 / 4      我的主题 / 回帖 / 收藏 / 通知",
      }},
  }};
  return sections;
}

}  // namespace

std::vector<std::string> App::helpLines() const {
  std::vector<std::string> lines;
  lines.reserve(43);
  lines.push_back(concat({palette.heading, "  全部快捷键\x1b[0m"}));
  lines.emplace_back();
  for (const HelpSection& s : helpSections()) {
    lines.push_back("\x1b[1m  " + std::string(s.title) + "\x1b[0m");
    for (std::string_view row : s.rows) lines.push_back("    " + std::string(row));
    lines.emplace_back();
  }
  return lines;
}

}  // namespace quorvan::app
