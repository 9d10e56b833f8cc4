// Every reader over damaged pages: truncated and byte-garbled copies of the fixtures and
// arbitrary bytes. Nothing may crash (the sanitizer build turns memory faults into failures),
// and each reader's basic promises must still hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/utf8_valid.h"
#include "parse/dom.h"
#include "parse/readers.h"
#include "support/files.h"

namespace quorvan::parse {
namespace {

// An empty string fails, so a check with allDigits also demands that the ID is present.
bool allDigits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// Counts code points, not bytes. The loop moves on by len, so decodeRune must report at least 1
// even for a damaged byte, or this would not end.
std::size_t runeCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeRune(s, i).len) ++n;
  return n;
}

// Trimmed, without two spaces in a row, and valid UTF-8. Emptiness is not tested, so the readers
// whose result must hold text check that separately.
bool normalized(std::string_view s) {
  return s == trimSpace(s) && s.find("  ") == std::string_view::npos && validUTF8(s);
}

// A reader run over one body; false when a promise of the reader is broken.
struct Reader {
  // Names the reader in the failure message printed by runAll.
  const char* name;
  std::function<bool(std::string_view)> run;
};

// The readers under test. Add a line here for every new reader.
const std::vector<Reader>& readers() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<Reader> all = {
      {"parseCSRFToken", [](std::string_view b) { return parseCSRFToken(b).size() <= b.size(); }},
      {"extractCSRFInput", [](std::string_view b) { return validUTF8(extractCSRFInput(b)); }},
      {"extractTopicID",
       [](std::string_view b) { return extractTopicID(b).find_first_of("?&#") == std::string::npos; }},
      {"parseReplyForm",
       [](std::string_view b) {
         const auto form = parseReplyForm(b);
         // A form that was found must have a target, and its content field must be among the
         // fields to send.
         if (form) return !form->action.empty() && form->fields.contains(form->contentField);
         const std::string& m = form.error().message;
         // A refusal must carry one of these three messages; a new kind of refusal in
         // parseReplyForm has to be added here.
         return m == "未找到回复表单" || m == "回复表单缺少 action" || m == "回复表单缺少正文输入框";
       }},
      {"parseTopicHTML",
       [](std::string_view b) {
         const core::TopicPage page = parseTopicHTML(b);
         // A page without posts passes. The test for empty Content must come first, because
         // front() on an empty string is undefined.
         return std::ranges::all_of(page.posts, [](const core::Post& p) {
           return !p.Content.empty() && !p.Author.empty() && validUTF8(p.Content) && p.Content.front() != '\n';
         });
       }},
      {"parseTopicsHTML",
       [](std::string_view b) {
         // insert(...).second is false for an ID seen before, so a topic listed twice breaks the
         // promise.
         std::set<std::string> ids;
         return std::ranges::all_of(parseTopicsHTML(b), [&](const core::Topic& t) {
           return !t.ID.empty() && normalized(t.Title) && !t.Title.empty() && t.Views == 0 && ids.insert(t.ID).second;
         });
       }},
      {"parseForumsHTML",
       [](std::string_view b) {
         std::set<std::string> ids;
         return std::ranges::all_of(parseForumsHTML(b), [&](const core::Forum& f) {
           return !f.ID.empty() && !f.Name.empty() && normalized(f.Name) && ids.insert(f.ID).second;
         });
       }},
      {"parseCheckinStatus",
       [](std::string_view b) {
         const CheckinStatus st = parseCheckinStatus(b);
         // found and phrase must agree: a status is found exactly when there is a phrase for it.
         return st.found == !st.phrase.empty();
       }},
      {"parsePrivateMessagesHTML",
       [](std::string_view b) {
         return std::ranges::all_of(parsePrivateMessagesHTML(b), [](const core::Message& m) {
           // FromUID and Quote must be filled in even on a damaged page; a message that lacks
           // either may not be listed.
           return !m.Content.empty() && !m.Quote.empty() && allDigits(m.FromUID) && validUTF8(m.Content);
         });
       }},
      {"parseNotificationsHTML",
       [](std::string_view b) {
         return std::ranges::all_of(parseNotificationsHTML(b), [](const core::Notification& n) {
           return (!n.Kind.empty() || !n.Text.empty()) && (n.URL.empty() || n.URL.starts_with("/topic/"));
         });
       }},
      {"parseActivityHTML",
       [](std::string_view b) {
         // Two activity items count as duplicates only when kind, URL and title are all the same,
         // so a differing text alone does not make an item new.
         std::set<std::string> keys;
         return std::ranges::all_of(parseActivityHTML(b, "回帖"), [&](const core::ActivityItem& a) {
           return !(a.URL.empty() && a.Title.empty() && a.Text.empty()) &&
                  keys.insert(a.Kind + "|" + a.URL + "|" + a.Title).second;
         });
       }},
      {"list item readers",
       [](std::string_view b) {
         const Document doc = Document::parse(b);
         // Once ok is false, the && skips the remaining checks while the walk goes on to its end.
         bool ok = true;
         walk(doc.root(), [&](const Node& n) {
           if (!n.isElement("li")) return;
           ok = ok && parseTopicItem(n).ID.find('?') == std::string::npos;
           const ReplyTarget rt = notificationReplyTarget(n);
           // When there is no target, uid and quote must both be empty, as in the inline cases of
           // the notification tests.
           ok = ok && (rt.found ? allDigits(rt.uid) : rt.uid.empty() && rt.quote.empty());
           // An item with a usable reply target must be read as a private message, whatever kind
           // the page itself gives it.
           ok = ok && (!rt.found || parseNotificationItem(n).Kind == "私信");
           ok = ok && (hasClass(n, "notification-item") || parseActivityItem(n, "主题").Kind == "主题");
           if (const Node* s = notificationSender(n)) ok = ok && attr(*s, "href").starts_with("/user/");
           // The limit of clipWords is measured in code points, so Chinese text of ten characters
           // fits although it takes 30 bytes.
           ok = ok && runeCount(clipWords(text(n), 10)) <= 10;
         });
         return ok;
       }},
      {"tree helpers",
       [](std::string_view b) {
         const Document doc = Document::parse(b);
         bool ok = normalized(text(doc.root()));
         walk(doc.root(), [&](const Node& n) {
           if (n.kind != NodeKind::Element) return;
           ok = ok && validUTF8(contentText(n));
           for (const Attribute& a : n.attrs) {
             // The two calls below are cast to void because their results carry no promise here;
             // they are run only to show that damaged values do not crash them.
             ok = ok && validUTF8(a.value) && normalized(normalizeSpaces(a.value));
             (void)userIDFromHref(a.value);
             (void)topicRefFromURL(a.value);
             ok = ok && validUTF8(normalizeSiteURL(a.value));
           }
           // Even an li that is no post at all must get some author name.
           if (n.isElement("li")) ok = ok && !parsePostItem(n).Author.empty();
         });
         return ok;
       }},
  };
  return all;
}

std::vector<std::string> fixtures() {
  std::vector<std::string> pages;
  // Only .html files are taken, so other fixtures may lie in the same directory. The iterator
  // gives them in no fixed order.
  for (const auto& e : std::filesystem::directory_iterator(QUORVAN_FIXTURES))
    if (e.path().extension() == ".html") pages.push_back(testing::readFixture(e.path().filename().string()));
  return pages;
}

void runAll(const std::string& body, const std::string& what) {
  // EXPECT lets the remaining readers run after one fails, so a single bad body shows every reader
  // it breaks.
  for (const Reader& r : readers()) EXPECT_TRUE(r.run(body)) << r.name << " on " << what;
}

// The tests below loop over the fixtures and would pass without checking anything if the directory
// were empty.
TEST(ParseRobustness, FixturesArePresent) { EXPECT_GE(fixtures().size(), 2u); }

// The step grows with the page so that each gives about 150 prefixes at most: 30000 bytes give a
// step of 201 and 150 cuts. Cuts may fall inside a tag or a multi-byte character.
TEST(ParseRobustness, TruncatedFixtures) {
  for (const std::string& page : fixtures())
    for (std::size_t n = 0; n < page.size(); n += 1 + page.size() / 150)
      runAll(page.substr(0, n), "a prefix of " + std::to_string(n) + " bytes");
}

TEST(ParseRobustness, GarbledFixtures) {
  // The seed is fixed, but one generator serves all pages in turn, so adding a fixture or meeting
  // them in another order changes the copies made.
  std::mt19937 rng(20240611);
  // Characters that steer the HTML parser, then bytes that break UTF-8: \xc3 and \xe4 begin a
  // longer sequence, \x80 only continues one, and \xff occurs in none.
  const char specials[] = {'\0', '<', '>', '&', '"', '\'', '/', '=', '#', ';', '\xff', '\xc3', '\xe4', '\x80'};
  int round = 0;
  for (const std::string& page : fixtures()) {
    for (int k = 0; k < 40; ++k, ++round) {
      std::string bad = page;
      const int hits = 1 + static_cast<int>(rng() % 24);
      // Deletions can use up the whole text, and the remainder by bad.size() below would then
      // divide by zero.
      for (int h = 0; h < hits && !bad.empty(); ++h) {
        const std::size_t at = rng() % bad.size();
        switch (rng() % 4) {
          case 0: bad[at] = static_cast<char>(rng() & 0xff); break;
          case 1: bad[at] = specials[rng() % sizeof specials]; break;
          // Removes 1 to 16 bytes; erase stops at the end of the string by itself.
          case 2: bad.erase(at, 1 + rng() % 16); break;
          // Copies up to 63 bytes of the page to another place in it, which repeats or splits tags
          // while keeping real markup.
          default: bad.insert(at, bad.substr(rng() % bad.size(), rng() % 64)); break;
        }
      }
      runAll(bad, "garbled copy " + std::to_string(round));
    }
  }
}

TEST(ParseRobustness, ArbitraryBytes) {
  std::mt19937 rng(77);
  // Random bytes rarely form markup, so these aim at decoding directly: character references to
  // zero, to a surrogate and to 0x110000, one past the last code point, and times at both ends of
  // the signed 64-bit range.
  std::vector<std::string> bodies = {
      std::string(),
      std::string(4096, '\0'),
      std::string("\xff\xfe\xfd<li class=\"post-item post-entry\">\0<div class=post-content>\xc3", 60),
      "<form class=ajax-reply-form action=\"\xe4\xb8\"><textarea name=\"\xff\">&#0;&#xD800;&#x110000;</textarea>",
      "<a href=\"/topic/%\xff?floor=\x01\">/user/\xe4</a><span data-performance-time=\"-9223372036854775808\">",
      "<span data-performance-time=\"9223372036854775807\"></span><meta name=csrf content=\"\0\">",
  };
  for (int k = 0; k < 200; ++k) {
    std::string s(rng() % 2048, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    bodies.push_back(std::move(s));
  }
  // The index tells the bodies apart in a failure: 0 to 5 are the written ones, 6 to 205 the
  // random ones.
  for (std::size_t i = 0; i < bodies.size(); ++i) runAll(bodies[i], "arbitrary body " + std::to_string(i));
}

// Pages nested far deeper than any real page, around the fixtures' own markup: every reader
// gives its empty result (the page is refused before parsing) and nothing crashes.
TEST(ParseRobustness, HostileNesting) {
  const auto repeat = [](std::string_view unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
  };
  // None of the three elements is closed, so each copy nests inside the one before: 20000 copies
  // ask for 60000 levels.
  const std::string item = "<li class=\"post-item post-entry\" id=\"post-1\"><div class=\"post-content\">x<ul>";
  const std::vector<std::string> bodies = {
      repeat("<span>", 300000),
      repeat("<div>", 100000),
      "<ul>" + repeat(item, 20000),
      "<ul>" + repeat("<li class=\"post-item\"><a class=\"post-title\" href=\"/topic/1\">t</a><ol>", 50000),
      "<svg>" + repeat("<g><text>", 50000),
  };
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // The promises checked by runAll also hold for empty results and would not show whether the
    // page was refused, so the refusal is checked on its own.
    EXPECT_FALSE(Document::parse(bodies[i]).status()) << i;
    runAll(bodies[i], "hostile nesting " + std::to_string(i));
  }
}

}  // namespace
}  // namespace quorvan::parse
