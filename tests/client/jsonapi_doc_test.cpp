/*
 * Feeds literal JSON to the API document readers and checks the values that come out, with no
 * client or server involved. Decoding goes in two steps, the document first and then the resource
 * held in its data, after which attributes and relationships are read by name. Built on the same
 * format, the discussion, list and posts parsers yield topics and posts, taking names from the
 * included resources. Wrongly typed attributes fall back to empty values, while a malformed
 * resource fails the whole document. The last tests cover timestamps and the exact bytes of a
 * reply body.
 */
#include <gtest/gtest.h>

#include "client/jsonapi.h"

namespace quorvan::client {
namespace {

using nlohmann::json;

// raw is JSON text, not a value: 12 makes a number, while a string needs its own quotes inside the
// literal. Text that is not valid JSON makes json::parse throw.
jsonapiResource withAttr(const std::string& raw) {
  jsonapiResource r;
  r.Attributes["v"] = json::parse(raw);
  return r;
}

// Accepts an integer, or a string that spells one in its plain form. 12.0 and 1e3 are floating
// point to the JSON parser and give 0, and so do strings with a leading zero, plus sign or space.
// One past INT64_MAX gives 0 instead of wrapping. A result of 0 therefore does not tell a real
// zero from an unusable value.
TEST(JSONAPIAttr, Num) {
  struct Case {
    const char* raw;
    std::int64_t want;
  } cases[] = {
      {"12", 12},          {"\"12\"", 12},  {"-3", -3},   {"\"-3\"", -3},
      {"12.0", 0},         {"1.2e1", 0},    {"1e3", 0},   {"\"12.0\"", 0},
      {"\"1e3\"", 0},      {"\"abc\"", 0},  {"\" 12\"", 0}, {"\"012\"", 0},
      {"\"+12\"", 0},      {"null", 0},     {"true", 0},  {"[12]", 0},
      {"9223372036854775807", INT64_MAX}, {"9223372036854775808", 0},
      {"\"9223372036854775807\"", INT64_MAX}, {"\"9223372036854775808\"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(withAttr(c.raw).num("v"), c.want) << c.raw;
  EXPECT_EQ(jsonapiResource{}.num("v"), 0);
}

// Nothing is converted between types: the number 5 does not become "5", and neither 1 nor the
// string "true" counts as true. An absent attribute reads the same as one of the wrong type.
TEST(JSONAPIAttr, StrAndBoolean) {
  EXPECT_EQ(withAttr("\"标题\"").str("v"), "标题");
  for (const char* raw : {"5", "null", "true", "{}"}) EXPECT_EQ(withAttr(raw).str("v"), "") << raw;
  EXPECT_EQ(jsonapiResource{}.str("v"), "");
  EXPECT_TRUE(withAttr("true").boolean("v"));
  for (const char* raw : {"false", "1", "\"true\"", "null"}) EXPECT_FALSE(withAttr(raw).boolean("v")) << raw;
  EXPECT_FALSE(jsonapiResource{}.boolean("v"));
}

// A single object and an array both come back as a list, and null or an absent relationship as an
// empty one. One numeric id empties the whole list, even when the entry before it is good. Keys
// match whatever their case, as the last row shows.
TEST(JSONAPIAttr, Refs) {
  struct Case {
    const char* rel;  // the relationship object, or nullptr for none
    std::vector<jsonapiRef> want;
  } cases[] = {
      {nullptr, {}},
      {R"({})", {}},
      {R"({"data":null})", {}},
      {R"({"data":{"type":"users","id":"3"}})", {{"users", "3"}}},
      {R"({"data":[{"type":"tags","id":"1"},{"type":"tags","id":"2"}]})", {{"tags", "1"}, {"tags", "2"}}},
      {R"({"data":[]})", {}},
      {R"({"data":{"type":"users","id":3}})", {}},
      {R"({"data":[{"type":"tags","id":"1"},{"type":"tags","id":2}]})", {}},
      {R"({"data":"3"})", {}},
      {R"({"DATA":{"Type":"users","ID":"4"}})", {{"users", "4"}}},
  };
  for (const auto& c : cases) {
    std::string doc = R"({"data":{"type":"discussions","id":"1","relationships":{)";
    // Without a rel the relationships object stays empty, which tests a missing name as opposed to
    // a null value.
    if (c.rel) doc += std::string(R"("user":)") + c.rel;
    doc += "}}}";
    auto d = decodeJSONAPIDoc(doc);
    ASSERT_TRUE(d) << doc;
    // The document keeps its data undecoded, since it may be one resource or a list; the caller
    // decodes it as what it expects.
    auto r = decodeJSONAPIResource(*d->Data);
    ASSERT_TRUE(r) << doc;
    EXPECT_EQ(r->refs("user"), c.want) << doc;
  }
}

// A user is named by displayName, then username, then "匿名", which also stands for an id that was
// not sent. A tag falls from name to slug to an empty string. Users and tags share the ids 1 to 3
// here, so a lookup has to match type and id together.
TEST(JSONAPIDoc, NamesOfIncluded) {
  auto d = decodeJSONAPIDoc(R"({"data":[],"included":[
    {"type":"users","id":"1","attributes":{"displayName":"Alice","username":"alice"}},
    {"type":"users","id":"2","attributes":{"displayName":"","username":"bob"}},
    {"type":"users","id":"3","attributes":{}},
    {"type":"tags","id":"1","attributes":{"name":"开发","slug":"dev"}},
    {"type":"tags","id":"2","attributes":{"name":"","slug":"misc"}},
    {"type":"tags","id":"3","attributes":{"name":""}}]})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->userName("1"), "Alice");
  EXPECT_EQ(d->userName("2"), "bob");
  EXPECT_EQ(d->userName("3"), "匿名");
  EXPECT_EQ(d->userName("9"), "匿名");
  EXPECT_EQ(d->tagName("1"), "开发");
  EXPECT_EQ(d->tagName("2"), "misc");
  EXPECT_EQ(d->tagName("3"), "");
  EXPECT_EQ(d->tagName("9"), "");
  ASSERT_NE(d->includedBy("tags", "1"), nullptr);
  EXPECT_EQ(d->includedBy("users", "4"), nullptr);
  EXPECT_EQ(d->includedBy("posts", "1"), nullptr);
}

TEST(JSONAPIDoc, BadDocumentsFail) {
  const char* bad[] = {
      "not json",
      R"([1,2])",
      R"({"included":[]})",                                     // no "data"
      R"({"data":{"type":"discussions","id":"1"}})",            // one resource where a list belongs
      R"({"data":[{"type":"discussions","id":7}]})",            // numeric id
      R"({"data":[],"included":[{"type":"users","id":1}]})",    // numeric id in included
      R"({"data":[{"type":"discussions","id":"1","attributes":[1]}]})",
  };
  for (const char* doc : bad) EXPECT_FALSE(parseDiscussionsDoc(doc)) << doc;
  // A null data is an empty list, while a document with no data key at all is among the failures
  // above.
  auto empty = parseDiscussionsDoc(R"({"data":null})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // The single-discussion reader is stricter about shape: even an empty list is refused where one
  // resource belongs.
  for (const char* doc : {"not json", R"({"included":[]})", R"({"data":[]})", R"({"data":{"id":5}})"})
    EXPECT_FALSE(parseDiscussionDoc(doc)) << doc;
}

TEST(JSONAPIDoc, DiscussionList) {
  // Four resources give three topics, because the user among them is skipped. The three differ on
  // purpose: the first is complete, the second has a null user and wrongly typed values, the third
  // has no title, an author who is not included and a date that cannot be read.
  auto topics = parseDiscussionsDoc(R"({
    "data":[
      {"type":"discussions","id":"10","attributes":{"title":"第一","commentCount":"12","participantCount":3,
        "isSticky":true,"lastPostedAt":"2024-05-01T08:00:00+08:00"},
        "relationships":{"user":{"data":{"type":"users","id":"1"}},
          "tags":{"data":[{"type":"tags","id":"2"},{"type":"tags","id":"1"}]}}},
      {"type":"users","id":"1"},
      {"type":"discussions","id":"11","attributes":{"title":"第二","commentCount":12.0,"isSticky":"yes"},
        "relationships":{"user":{"data":null},"tags":{"data":[{"type":"tags","id":"2"}]}}},
      {"type":"discussions","id":"12","attributes":{"commentCount":1e1,"lastPostedAt":"yesterday"},
        "relationships":{"user":{"data":{"type":"users","id":"99"}}}}],
    "included":[
      {"type":"users","id":"1","attributes":{"displayName":"Alice"}},
      {"type":"tags","id":"1","attributes":{"name":"公告"}},
      {"type":"tags","id":"2","attributes":{"name":"","slug":"dev"}}]})");
  ASSERT_TRUE(topics) << topics.error().message;
  ASSERT_EQ(topics->size(), 3u);
  const auto& a = (*topics)[0];
  EXPECT_EQ(a.ID, "10");
  EXPECT_EQ(a.Title, "第一");
  EXPECT_EQ(a.Replies, 12);
  // Views is filled from participantCount.
  EXPECT_EQ(a.Views, 3);
  EXPECT_TRUE(a.Pinned);
  EXPECT_EQ(a.Author, "Alice");
  EXPECT_EQ(a.AuthorID, "1");
  EXPECT_EQ(a.Category, "dev");  // first tag only, slug when the name is empty
  EXPECT_EQ(a.URL, "/topic/10");
  EXPECT_TRUE(a.UpdatedAt.set);
  EXPECT_EQ(a.UpdatedAt.offset, 8 * 3600);
  // The instant is kept in UTC seconds and the zone apart from it: 08:00 at +08:00 is midnight UTC
  // on the same day.
  EXPECT_EQ(a.UpdatedAt.sec, 1714521600);
  const auto& b = (*topics)[1];
  EXPECT_EQ(b.ID, "11");
  // The count was sent as 12.0, which num refuses, so it reads 0 and not 12; 1e1 in the third
  // topic goes the same way.
  EXPECT_EQ(b.Replies, 0);
  EXPECT_FALSE(b.Pinned);
  // A null user leaves the name empty. That differs from the third topic, whose user is referenced
  // but not included: it gets "匿名" and keeps its id 99.
  EXPECT_EQ(b.Author, "");
  EXPECT_EQ(b.AuthorID, "");
  EXPECT_EQ(b.Category, "dev");
  EXPECT_TRUE(b.UpdatedAt.isZero());
  const auto& c = (*topics)[2];
  EXPECT_EQ(c.Replies, 0);
  EXPECT_EQ(c.Author, "匿名");
  EXPECT_EQ(c.AuthorID, "99");
  EXPECT_EQ(c.Category, "");
  EXPECT_TRUE(c.UpdatedAt.isZero());
}

TEST(JSONAPIDoc, SingleDiscussion) {
  // The posts are included as 7 then 5, but the relationship says 5, 6, 7, and its order wins. The
  // included discussion with id 6 must not be taken for post 6, since the type differs.
  auto page = parseDiscussionDoc(R"({
    "data":{"type":"discussions","id":"7","attributes":{"title":"主题","commentCount":3,
        "lastPostedAt":"2024-05-01T08:00:00Z"},
      "relationships":{"user":{"data":{"type":"users","id":"1"}},
        "posts":{"data":[{"type":"posts","id":"5"},{"type":"posts","id":"6"},{"type":"posts","id":"7"}]}}},
    "included":[
      {"type":"posts","id":"7","attributes":{"content":"<p>后</p>","createdAt":"2024-05-01T09:00:00.250Z"},
        "relationships":{"user":{"data":{"type":"users","id":"2"}}}},
      {"type":"users","id":"1","attributes":{"username":"alice"}},
      {"type":"discussions","id":"6"},
      {"type":"posts","id":"5","attributes":{"content":"先 /topic/3","number":1},
        "relationships":{"user":{"data":{"type":"users","id":"1"}}}}]})");
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ(page->topic.ID, "7");
  EXPECT_EQ(page->topic.Title, "主题");
  EXPECT_EQ(page->topic.Replies, 3);
  EXPECT_EQ(page->topic.Author, "alice");
  EXPECT_EQ(page->topic.URL, "/topic/7");
  // A single discussion leaves UpdatedAt unset even though lastPostedAt was sent; only the list
  // reader fills it.
  EXPECT_TRUE(page->topic.UpdatedAt.isZero());
  ASSERT_EQ(page->posts.size(), 2u);
  const auto& p5 = page->posts[0];
  EXPECT_EQ(p5.ID, "5");
  EXPECT_EQ(p5.TopicID, "7");
  EXPECT_EQ(p5.Content, "先 /topic/3");
  EXPECT_EQ(p5.Floor, 1);
  EXPECT_EQ(p5.Author, "alice");
  EXPECT_EQ(p5.AuthorID, "1");
  EXPECT_EQ(p5.URL, "/topic/7?floor=1");
  EXPECT_TRUE(p5.CreatedAt.isZero());
  const auto& p7 = page->posts[1];
  EXPECT_EQ(p7.ID, "7");
  // Markup inside content is source text and passes through untouched; only contentHtml is
  // rendered to text.
  EXPECT_EQ(p7.Content, "<p>后</p>");
  // No number was sent, so the floor stays 0 here and in the link; the client gives the post its
  // position later.
  EXPECT_EQ(p7.Floor, 0);
  EXPECT_EQ(p7.URL, "/topic/7?floor=0");
  EXPECT_EQ(p7.Author, "匿名");
  EXPECT_EQ(p7.AuthorID, "2");
  // The fraction .250 is a quarter of a second, 250000000 nanoseconds.
  EXPECT_EQ(p7.CreatedAt.nsec, 250000000);
  // Post 6 is named but not sent along: it is left to fetch, with its place as its floor.
  EXPECT_EQ(page->more, (std::vector<PostRef>{{"6", 2}}));
}

// A post's text: its source when the site sends it, else its rendered HTML read as a topic page
// reads a post's body, else nothing.
TEST(JSONAPIDoc, PostTextFromContentElseContentHtml) {
  struct Case {
    const char* name;
    const char* attributes;
    std::string want;
  } cases[] = {
      {"both", R"({"content":"**源码**","contentHtml":"<p><strong>源码</strong></p>"})", "**源码**"},
      {"content only", R"({"content":"只有源码"})", "只有源码"},
      {"contentHtml only", R"({"contentHtml":"<blockquote><p>引用</p></blockquote><ul><li>一</li><li>二</li></ul>"})",
       "> 引用\n• 一\n• 二\n"},
      {"contentHtml with a link and a picture",
       R"({"contentHtml":"<p><a href=\"https://x.org/a\">看</a> <img src=\"https://x.org/p.png\" alt=\"图\"></p>"})",
       "看 (https://x.org/a) [图片 图: https://x.org/p.png]\n"},
      {"empty content, contentHtml", R"({"content":"","contentHtml":"<p>渲染</p>"})", "渲染\n"},
      {"neither", R"({"number":1})", ""},
      {"contentHtml not a string", R"({"contentHtml":5})", ""},
      {"contentHtml the markup check refuses", R"({"contentHtml":"<table><math><select><mtext><select></table>"})",
       "[页面结构过于复杂，无法读取]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same post goes through both readers, once as an included resource and once in a posts
    // list, because both must choose its text alike.
    const std::string post = std::string(R"({"type":"posts","id":"1","attributes":)") + c.attributes + "}";
    auto page = parseDiscussionDoc(R"({"data":{"type":"discussions","id":"7",
        "relationships":{"posts":{"data":[{"type":"posts","id":"1"}]}}},"included":[)" + post + "]}");
    ASSERT_TRUE(page) << page.error().message;
    ASSERT_EQ(page->posts.size(), 1u);
    EXPECT_EQ(page->posts[0].Content, c.want);
    // A post that came without any usable text still counts as delivered, so it is not queued to
    // be fetched again.
    EXPECT_TRUE(page->more.empty());
    auto list = parsePostsDoc(R"({"data":[)" + post + "]}", "7");
    ASSERT_TRUE(list) << list.error().message;
    ASSERT_EQ(list->size(), 1u);
    // An empty content counts as absent and gives way to contentHtml. Markup that the check
    // refuses becomes a bracketed notice in the text, so one such post does not cost the reader
    // the whole document.
    EXPECT_EQ((*list)[0].Content, c.want);
    EXPECT_EQ((*list)[0].TopicID, "7");
  }
}

TEST(JSONAPIDoc, PostsDocument) {
  // The topic id is passed in because these posts do not name their discussion; links are built
  // from it. Posts keep the order of the answer, 22 before 21: sorting them is left to the client.
  auto got = parsePostsDoc(R"({"data":[
      {"type":"posts","id":"22","attributes":{"contentHtml":"<p>二</p>","number":22},
        "relationships":{"user":{"data":{"type":"users","id":"3"}}}},
      {"type":"users","id":"3"},
      {"type":"posts","id":"21","attributes":{"content":"一"}}],
    "included":[{"type":"users","id":"3","attributes":{"username":"carol"}}]})", "7");
  ASSERT_TRUE(got) << got.error().message;
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].ID, "22");
  EXPECT_EQ((*got)[0].Floor, 22);
  EXPECT_EQ((*got)[0].Author, "carol");
  EXPECT_EQ((*got)[0].URL, "/topic/7?floor=22");
  EXPECT_EQ((*got)[1].ID, "21");
  EXPECT_EQ((*got)[1].Floor, 0);
  // Refused in turn: one resource where a list belongs, a numeric id, and JSON that is cut short.
  for (const char* bad : {R"({"data":{"type":"posts","id":"1"}})", R"({"data":[{"type":"posts","id":1}]})", "{"})
    EXPECT_FALSE(parsePostsDoc(bad, "7")) << bad;
  auto none = parsePostsDoc(R"({"data":null})", "7");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// A time needs the T separator and a zone; without either the result is the zero time, not an
// error. In the last value .5 becomes 500000000 nanoseconds and -02:00 becomes -7200 seconds.
TEST(JSONAPITime, Parse) {
  EXPECT_TRUE(parseAPITime("").isZero());
  EXPECT_TRUE(parseAPITime("2024-05-01 08:00:00").isZero());
  EXPECT_TRUE(parseAPITime("2024-05-01T08:00:00").isZero());
  auto t = parseAPITime("2024-05-01T08:00:00.5-02:00");
  EXPECT_TRUE(t.set);
  EXPECT_EQ(t.offset, -2 * 3600);
  EXPECT_EQ(t.nsec, 500000000);
}

TEST(JSONAPIReplyBody, ExactBytes) {
  EXPECT_EQ(apiReplyBody("42", "a<b> & \"c\"\n"),
            R"({"data":{"attributes":{"content":"a\u003cb\u003e \u0026 \"c\"\n"},)"
            R"("relationships":{"discussion":{"data":{"id":"42","type":"discussions"}}},"type":"posts"}})");
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"中文 😀", "\"中文 😀\""},
      {"\\ \t\r\b\f", R"("\\ \t\r\b\f")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {"a\xff" "b", R"("a\ufffdb")"},
      {"\xe4\xb8", R"("\ufffd\ufffd")"},           // cut sequence
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonQuote(c.in), c.want) << c.in;
  // The body is valid JSON that reads back to the same values.
  auto j = json::parse(apiReplyBody("4/2", "<x>"));
  // The escapes belong to the wire form only: a JSON parser gives back the plain brackets, and the
  // slash in the id survives as well.
  EXPECT_EQ(j["data"]["attributes"]["content"], "<x>");
  EXPECT_EQ(j["data"]["relationships"]["discussion"]["data"]["id"], "4/2");
}

}  // namespace
}  // namespace quorvan::client
