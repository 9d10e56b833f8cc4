// Drafts outlive the run that typed them, one per target, until posted or cleared.
#include <gtest/gtest.h>

#include "store_fixture.h"

namespace quorvan::store {
namespace {

TEST(StoreDrafts, KeptAcrossOpensPerKindAndTarget) {
  StoreFixture f;
  const Draft reply7{DraftKind::reply, "7", "", "", "", "@alice 同意\n第二行", {}};
  const Draft reply8{DraftKind::reply, "8", "", "", "", "另一个主题", {}};
  const Draft topic{DraftKind::topic, "", "12", "开发", "新主题标题", "", {}};  // a title alone is a draft
  const Draft message{DraftKind::message, "7", "", "", "", "私信草稿", {}};  // same target as a reply
  {
    Store s = f.open();
    for (const Draft& d : {reply7, reply8, topic, message}) ASSERT_TRUE(s.saveDraft(d));
  }
  f.clock.advance(10);
  {
    Store s = f.open();
    for (Draft want : {reply7, reply8, topic, message}) {
      want.savedAt = Time::fromUnix(1'700'000'000);
      EXPECT_EQ(s.draft(want.kind, want.target).value(), want);
    }
    EXPECT_FALSE(s.draft(DraftKind::reply, "9").value());
    // Saved again: replaced. Saved empty: cleared. Cleared: gone.
    Draft changed = reply7;
    changed.body = "改过了";
    ASSERT_TRUE(s.saveDraft(changed));
    ASSERT_TRUE(s.saveDraft(Draft{DraftKind::reply, "8", "", "", "", "", {}}));
    ASSERT_TRUE(s.clearDraft(DraftKind::topic, ""));
  }
  Store s = f.open();
  EXPECT_EQ(s.draft(DraftKind::reply, "7").value()->body, "改过了");
  EXPECT_EQ(s.draft(DraftKind::reply, "7").value()->savedAt.sec, 1'700'000'010);
  EXPECT_FALSE(s.draft(DraftKind::reply, "8").value());
  EXPECT_FALSE(s.draft(DraftKind::topic, "").value());
  EXPECT_EQ(s.draft(DraftKind::message, "7").value()->body, "私信草稿");
}

}  // namespace
}  // namespace quorvan::store
