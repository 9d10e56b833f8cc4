/*
 * Pins down how link text is taken apart. parseURLRef gives a percent-decoded path and a still
 * encoded query, or no value for malformed text; pathSegments splits a path at its slashes, and
 * queryValue finds and decodes one parameter. The query is decoded this late because an escaped &
 * or = would otherwise pass for a separator.
 */
#include <gtest/gtest.h>

#include "parse/urlref.h"

namespace quorvan::parse {
namespace {

// A bad escape fails the whole reference, even inside the fragment. In the failing rows path and
// query are mere filler, since the loop skips them.
TEST(URLRef, PathAndQuery) {
  struct Case {
    const char* in;
    bool ok;
    const char* path;
    const char* query;
  } cases[] = {
      {"/topic/101?floor=2", true, "/topic/101", "floor=2"},
      {"https://bbs.example.org:8443/user/5/topics?x#frag", true, "/user/5/topics", "x"},
      {"//cdn.example.org/a%20b", true, "/a b", ""},
      {"/a+b/%E4%BD%A0", true, "/a+b/你", ""},
      {"topic/1", true, "topic/1", ""},
      {"?floor=3", true, "", "floor=3"},
      {"mailto:a@b.c", true, "", ""},
      {"", true, "", ""},
      {"/a%2", false, "", ""},
      {"/a%zz", false, "", ""},
      {"/a#%zz", false, "", ""},
      {"/a\nb", false, "", ""},
      {":relative", false, "", ""},
      {"a:b/c", true, "", ""},  // a scheme named "a", opaque
      {"1a:b", false, "", ""},  // not a scheme, so a colon in the first segment
      {"https://host:80x/p", false, "", ""},
      {"https://ho st/p", false, "", ""},
      {"https://us er@host/p", false, "", ""},
      {"https://[::1]:8080/p", true, "/p", ""},
      {"///triple/slash", true, "///triple/slash", ""},
  };
  for (const Case& c : cases) {
    auto got = parseURLRef(c.in);
    ASSERT_EQ(got.has_value(), c.ok) << c.in;
    if (!got) continue;
    EXPECT_EQ(got->path, c.path) << c.in;
    EXPECT_EQ(got->rawQuery, c.query) << c.in;
  }
}

// Slashes at both ends are trimmed, however many, but an empty segment inside stays. An empty path
// still gives one empty segment, not an empty list.
TEST(URLRef, Segments) {
  using Segs = std::vector<std::string_view>;
  EXPECT_EQ(pathSegments("/topic/101/"), (Segs{"topic", "101"}));
  EXPECT_EQ(pathSegments("//a//b//"), (Segs{"a", "", "b"}));
  EXPECT_EQ(pathSegments("/"), (Segs{""}));
  EXPECT_EQ(pathSegments(""), (Segs{""}));
}

// The first matching pair that decodes wins, so floor=%zz is passed over for floor=4. A plus means
// a space here, though not in a path. A missing key and an empty value look the same.
TEST(URLRef, QueryValue) {
  struct Case {
    const char* query;
    const char* key;
    const char* want;
  } cases[] = {
      {"floor=2", "floor", "2"},
      {"a=1&floor=2&floor=3", "floor", "2"},
      {"floor=%zz&floor=4", "floor", "4"},
      {"&&quote=a+b%2Bc", "quote", "a b+c"},
      {"quote", "quote", ""},
      {"q%75ote=x", "quote", "x"},
      {"floorx=1", "floor", ""},
      {"", "floor", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(queryValue(c.query, c.key), c.want) << c.query;
}

}  // namespace
}  // namespace quorvan::parse
