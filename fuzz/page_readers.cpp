// Fuzz target: the page readers, one per input, chosen by its first byte. Besides not
// crashing, each reader keeps the promises the client relies on, and the times it reads are
// shown by the front end's relative-time text without overflow. Whatever the first byte, a page
// that the direct tree builder takes gives the same document as the HTML5 parser alone.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/state.h"
#include "core/utf8text.h"
#include "oracle.h"
#include "parse/dom.h"
#include "parse/dom_direct.h"
#include "parse/markup_check.h"
#include "parse/parse_arena.h"
#include "parse/readers.h"
#include "targets.h"

namespace quorvan::fuzz {

namespace {

// A fixed "now" for the relative-time texts.
const core::Time kNow{1'700'000'000, 0, 8 * 3600, true};

// Comparing with the trimmed copy catches blanks at either end, and the search catches two spaces
// in a row. Emptiness is left to the callers, which test it separately.
bool normalized(std::string_view s) {
  return s == core::trimSpace(s) && s.find("  ") == std::string_view::npos && validUTF8(s);
}

// The time comes straight from the page, so it may be extreme. Measuring it against the constant
// kNow keeps a replayed input's result the same.
void shown(const core::Time& t) {
  const std::string when = app::relTimeAt(t, kNow);
  check(validUTF8(when), "relative times are valid UTF-8");
}

bool allDigits(std::string_view s) {
  // Without this an empty string would pass the loop, and a message lacking its sender's id would
  // go unnoticed.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool sameNode(const parse::Node& a, const parse::Node& b) {
  // The attribute counts must match before the loop below, which indexes both lists with a's
  // count.
  if (a.kind != b.kind || a.data != b.data || a.attrs.size() != b.attrs.size()) return false;
  for (std::size_t i = 0; i < a.attrs.size(); ++i)
    if (a.attrs[i].key != b.attrs[i].key || a.attrs[i].value != b.attrs[i].value) return false;
  return true;
}

// Kind, tag or text, attributes in order, and children, all the way down.
bool sameTree(const parse::Node& a, const parse::Node& b) {
  // Pairs still to compare wait on an explicit stack instead of in recursive calls, so a deeply
  // nested page cannot exhaust the call stack.
  std::vector<std::pair<const parse::Node*, const parse::Node*>> todo{{&a, &b}};
  while (!todo.empty()) {
    // The pair is copied out, not referenced, because pop_back destroys the element.
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (!sameNode(*x, *y)) return false;
    const parse::Node *cx = x->firstChild, *cy = y->firstChild;
    for (; cx && cy; cx = cx->nextSibling, cy = cy->nextSibling) todo.emplace_back(cx, cy);
    // A child left on one side means the counts differ: with three children against two, two pairs
    // are pushed, cx stands on the third and cy is null.
    if (cx || cy) return false;
  }
  return true;
}

// The direct builder takes a page only where its tree is the parser's: asked for any builder or
// for the parser alone, the document is the same.
void directTreeIsTheParsers(std::string_view body) {
  parse::ParseArena arena(64 * 1024, 256 * 1024 * 1024);
  // This first build only asks whether the direct builder takes the page; without a root there is
  // nothing to compare.
  if (!parse::buildDirectTree(body, arena).root) return;
  const parse::MarkupLimits limits;
  // All three parses get the same body and limits, so a difference can only come from the builder
  // or from where the texts are kept.
  const parse::Document any = parse::Document::parse(body, limits, 0, parse::Document::Builder::any);
  const parse::Document parsed = parse::Document::parse(body, limits, 0, parse::Document::Builder::html5Parser);
  const parse::Document inBody =
      parse::Document::parse(body, limits, 0, parse::Document::Builder::any, parse::Document::Texts::inBody);
  check(any.status().has_value() == parsed.status().has_value(), "both builders take or refuse the same pages");
  check(sameTree(any.root(), parsed.root()), "a page the direct builder takes has the parser's tree");
  check(sameTree(inBody.root(), parsed.root()), "with its texts in the page, the tree is the parser's too");
}

}  // namespace

int pageReaders(const std::uint8_t* data, std::size_t size) {
  // An empty input has no choosing byte, and size - 1 below would wrap round.
  if (size == 0) return 0;
  const std::string_view body = text(data + 1, size - 1);
  directTreeIsTheParsers(body);
  // Remainders 0 to 10 have their own case and 11 falls to the default: a first byte of 23 gives
  // 11, one of 24 gives 0.
  switch (data[0] % 12) {
    case 0: {
      std::set<std::string> ids;
      for (const core::Topic& t : parse::parseTopicsHTML(body)) {
        // insert reports false in second for an id already in the set, which is how a duplicate
        // shows.
        check(!t.ID.empty() && ids.insert(t.ID).second, "topic ids are present and unique");
        check(!t.Title.empty() && normalized(t.Title), "topic titles are normalized text");
        shown(t.UpdatedAt);
      }
      break;
    }
    case 1: {
      const core::TopicPage page = parse::parseTopicHTML(body);
      for (const core::Post& p : page.posts) {
        // front() needs a non-empty string, so the emptiness test has to stay first.
        check(!p.Content.empty() && validUTF8(p.Content) && p.Content.front() != '\n', "post bodies are text");
        check(!p.Author.empty(), "posts have an author");
        shown(p.CreatedAt);
        check(validUTF8(parse::expandEndpointRefs(p.Content)), "expanded post links stay valid UTF-8");
      }
      break;
    }
    case 2: {
      std::set<std::string> ids;
      for (const core::Forum& f : parse::parseForumsHTML(body))
        check(!f.ID.empty() && normalized(f.Name) && !f.Name.empty() && ids.insert(f.ID).second, "forums are named once");
      break;
    }
    case 3: {
      const parse::CheckinStatus st = parse::parseCheckinStatus(body);
      // The equality works both ways: a phrase without found set breaks it just as found without a
      // phrase does.
      check(st.found == !st.phrase.empty(), "a found check-in phrase is not empty");
      break;
    }
    case 4:
      for (const core::Message& m : parse::parsePrivateMessagesHTML(body)) {
        check(!m.Content.empty() && !m.Quote.empty() && validUTF8(m.Content), "messages have content and a quote");
        check(allDigits(m.FromUID), "senders' ids are digits");
        shown(m.CreatedAt);
      }
      break;
    case 5:
      for (const core::Notification& n : parse::parseNotificationsHTML(body)) {
        check(!n.Kind.empty() || !n.Text.empty(), "notifications say something");
        // A notification may come without a link; only a link that is present must have this
        // prefix.
        check(n.URL.empty() || n.URL.starts_with("/topic/"), "notification links are topic links");
        shown(n.CreatedAt);
      }
      break;
    case 6:
      for (const core::ActivityItem& a : parse::parseActivityHTML(body, "回帖")) {
        check(!(a.URL.empty() && a.Title.empty() && a.Text.empty()), "activity items say something");
        shown(a.CreatedAt);
      }
      break;
    case 7:
      // An empty token passes; only CR, LF and NUL are refused.
      check(headerSafe(parse::parseCSRFToken(body)), "page tokens can go into a header");
      break;
    case 8: {
      const std::string token = parse::extractCSRFInput(body);
      check(headerSafe(token) && validUTF8(token), "form tokens can go into a header");
      break;
    }
    case 9:
      check(parse::extractTopicID(body).find_first_of("?&#") == std::string::npos, "topic ids stop at ? & #");
      break;
    case 10: {
      const auto form = parse::parseReplyForm(body);
      if (form) {
        // contentField is a key into fields, so the field for the text must be among those
        // collected from the form.
        check(!form->action.empty() && form->fields.contains(form->contentField), "a form has an action and a text field");
      } else {
        const std::string& m = form.error().message;
        // The messages are compared in full, so rewording one in the reader means changing it here
        // too.
        check(m == "未找到回复表单" || m == "回复表单缺少 action" || m == "回复表单缺少正文输入框", "form errors are the known ones");
      }
      break;
    }
    default:
      (void)parse::isLoginPage(body);
      // Here the raw body may be invalid UTF-8, unlike the post contents in case 1, so the promise
      // binds only when the input was valid.
      check(validUTF8(parse::expandEndpointRefs(body)) || !validUTF8(body), "link expansion keeps valid UTF-8");
      break;
  }
  return 0;
}

}  // namespace quorvan::fuzz
