// The first run's two questions, drawn on the alternate screen.
#include "app/first_run.h"
#include "term/keys.h"

#include <algorithm>

#include "app/concat.h"
#include "core/ascii_case.h"
#include "core/utf8text.h"
#include "term/input_modes.h"
#include "term/layout.h"
#include "term/sanitize.h"
#include "term/screen_control.h"
#include "term/style.h"
#include "term/terminal_modes.h"

namespace quorvan::app {

namespace {

using term::kBackspace;
using term::kCtrlC;
using term::kCtrlH;
using term::kCtrlU;

// Bytes from 0x80 up do not count as controls, so the bytes of a multi-byte UTF-8 character pass
// through whole.
bool controlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Drops the last UTF-8 character of s.
void dropLastCharacter(std::string& s) {
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.back());
    s.pop_back();
    // Continuation bytes look like 10xxxxxx, so popping goes on until a lead or ASCII byte is
    // gone: for C3 A9 the A9 goes first, then C3 ends the loop.
    if ((c & 0xC0) != 0x80) return;
  }
}

// Text that goes into an answer: control characters (a pasted line break) never do.
std::string withoutControls(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!controlByte(static_cast<unsigned char>(c))) out += c;
  return out;
}

// The end of text that fits in cells, for an answer longer than its row.
std::string tailThatFits(std::string_view text, int cells) {
  // Sanitized before it is measured, so the width is that of the text drawn. Whole characters then
  // go from the front, which keeps the end being typed in sight.
  std::string s = term::sanitize(text);
  while (!s.empty() && term::cellWidth(s) > cells) s.erase(0, decodeRune(s, 0).len);
  return s;
}

struct Screen {
  const term::Terminal& t;
  std::string_view defaultURL;

  // Takes only whether a cookie was typed, never its text, so the cookie cannot reach the screen
  // from here. The frame is built in one string and written at once.
  void draw(int stage, const std::string& address, bool cookieTyped, const std::string& problem) const {
    // The floor of 20 keeps w - 6, the room for the address, at 14 cells or more.
    const int w = std::max(t.size ? t.size().first : 80, 20);
    std::string out = concat({term::kCursorHome, term::kClearScreen});
    const auto line = [&](int row, std::string_view text) {
      out.append(term::cursorTo(row, 1)).append(term::clipRunes(text, w - 1));
    };
    line(1, concat({term::kBold, " quorvan 首次运行设置", term::kReset}));
    line(3, "  还没有配置文件。填写站点地址和浏览器中的 Cookie，它们会保存到配置文件（仅本用户可读）。");
    line(5, concat({stage == 0 ? std::string_view(term::kBold) : std::string_view(), "  站点地址（回车确认；Backspace / Ctrl+U 修改）", term::kReset}));
    line(6, concat({"  > ", tailThatFits(address, w - 6)}));
    if (stage == 1) {
      line(8, concat({term::kBold, "  Cookie 请求头（从浏览器复制后粘贴，内容不会显示；直接回车以游客身份浏览）", term::kReset}));
      line(9, cookieTyped ? "  > （已输入）" : "  > ");
    }
    if (!problem.empty()) line(11, concat({"  ", term::sanitize(problem)}));
    line(13, "  Ctrl+C 退出（不保存）");
    const int row = stage == 0 ? 6 : 9;
    // The prompt "  > " fills four cells, so an answer starts in column 5. The placeholder's first
    // four characters take 8 cells, which puts the cursor in column 13, on its closing bracket.
    const int col = stage == 0 ? 5 + term::cellWidth(tailThatFits(address, w - 6)) : (cookieTyped ? 5 + 8 : 5);
    out.append(term::cursorTo(row, std::min(col, w)));
    t.write(out);
  }
};

}  // namespace

std::optional<std::string> siteAddress(std::string_view typed) {
  std::string a(trimSpace(typed));
  // Lowered only to recognize the scheme; the address returned keeps the letters as typed.
  const std::string lower = lowerASCII(a);
  std::size_t scheme = 0;
  if (lower.starts_with("https://")) {
    scheme = 8;
  } else if (lower.starts_with("http://")) {
    scheme = 7;
  } else {
    return std::nullopt;
  }
  for (char c : a)
    if (controlByte(static_cast<unsigned char>(c)) || c == ' ') return std::nullopt;
  while (a.size() > scheme && a.back() == '/') a.pop_back();
  if (a.size() == scheme || a[scheme] == '/') return std::nullopt;  // no host
  return a;
}

std::string cookieHeader(std::string_view typed) {
  std::string c = withoutControls(typed);
  std::string_view v = trimSpace(c);
  // substr takes fewer than 7 characters when the text is shorter, so a short or empty cookie
  // simply fails the comparison.
  if (lowerASCII(v.substr(0, 7)) == "cookie:") v = trimSpace(v.substr(7));
  return std::string(v);
}

Result<SiteSetup> askSiteSetup(const term::Terminal& t, term::InputDecoder& input, std::string_view defaultURL) {
  const Screen screen{t, defaultURL};
  int stage = 0;
  std::string address(defaultURL);
  std::string cookie;
  std::string problem;
  screen.draw(stage, address, false, problem);
  for (;;) {
    auto e = input.next(t, 4096);
    if (!e) return fail("首次设置未完成，没有保存配置: " + e.error().message);
    // Bound anew for each event, because stage may have changed with the one before.
    std::string& answer = stage == 0 ? address : cookie;
    bool done = false;
    if (e->kind == term::InputEvent::Kind::paste) {
      // A line break inside a paste is removed rather than taken as Enter, so a paste alone never
      // submits an answer.
      answer += withoutControls(e->text);
    } else if (e->kind == term::InputEvent::Kind::key && e->key == term::Key::byte) {
      const char32_t c = e->ch;
      if (c == kCtrlC) return fail("已取消首次设置，没有保存配置");
      if (c == '\r' || c == '\n') {
        done = true;
      } else if (c == kBackspace || c == kCtrlH) {
        dropLastCharacter(answer);
      } else if (c == kCtrlU) {
        answer.clear();
      } else if (c >= 0x20) {
        answer += e->text;
      }
    }
    if (done && stage == 0) {
      if (auto a = siteAddress(address)) {
        // The cleaned address replaces the typed one, so the second stage shows exactly what will
        // be returned.
        address = *a;
        problem.clear();
        stage = 1;
      } else {
        problem = "站点地址须以 http:// 或 https:// 开头，并含有主机名";
      }
    } else if (done) {
      return SiteSetup{address, cookieHeader(cookie)};
    }
    // Input that is already waiting is worked through first, so a burst of keys costs one redraw
    // instead of one for each key.
    if (!input.queued()) screen.draw(stage, address, !cookieHeader(cookie).empty(), problem);
  }
}

Result<std::optional<SiteSetup>> askSiteSetupOnTerminal(std::string_view defaultURL) {
  // Checked before the terminal is taken over, so redirected input or output is left untouched.
  if (!term::isTerminal(0) || !term::isTerminal(1)) return std::optional<SiteSetup>();
  // The terminal is given back on every way out, a signal included.
  auto guard = term::TerminalGuard::acquire(0, 1);
  if (!guard) return std::unexpected(guard.error());
  const term::Terminal t = term::realTerminal();
  // A pasted cookie comes whole, never as keys.
  t.write(term::kBracketedPasteOn);
  // Declared after guard and therefore destroyed before it: bracketed paste goes off while the
  // terminal is still held, on the error return as well as on success.
  struct PasteOff {
    const term::Terminal& t;
    ~PasteOff() { t.write(term::kBracketedPasteOff); }
  } pasteOff{t};
  t.showCursor();
  term::InputDecoder input;
  auto got = askSiteSetup(t, input, defaultURL);
  if (!got) return std::unexpected(got.error());
  return std::optional<SiteSetup>(std::move(*got));
}

}  // namespace quorvan::app
