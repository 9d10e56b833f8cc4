// Pictures in the topic view, fetched from the loopback site on the background worker: their
// rows in the frame, the reasons of those that cannot be shown, the requests' headers, the
// store's copy, and leaving the topic.
#include <gtest/gtest.h>

#include <semaphore>

#include "app/picture_rows.h"
#include "app/pictures.h"
#include "app/state.h"
#include "image/render.h"
#include "support/picture_fixtures.h"
#include "support/site_app.h"
#include "support/temp_dir.h"
#include "term/layout.h"
#include "term/screen_control.h"

namespace quorvan::app {
namespace {

using testing::kJSON;

class SitePictures : public testing::SiteAppTest {
 protected:
  std::counting_semaphore<1024> woken{0};
  std::string png = testing::encodePng(testing::TestImage::filled(32, 32, {200, 30, 30, 255}));

  void SetUp() override {
    a.worker.setWake([this] { woken.release(); });
    a.pictures.settings.setting = image::ImagesSetting::cells;
    a.pictures.settings.env.colorTerm = "truecolor";
    site.reply("GET", "/pic.png", 200, "image/png", png);
    site.reply("GET", "/page.png", 200, "image/png", "<html><body>not a picture</body></html>");
    site.reply("GET", "/empty.gif", 200, "image/gif", "");
    site.reply("GET", "/big.png", 200, "image/png", testing::pngHeaderOnly(40000, 40000));
    const std::string jpeg = testing::encodeJpeg(testing::TestImage::photo(64, 48));
    site.reply("GET", "/cut.jpg", 200, "image/jpeg", jpeg.substr(0, 40));
  }

  void serveTopic(const std::string& content) {
    nlohmann::json post = nlohmann::json::object();
    post["author"] = "amy";
    post["floor"] = 1;
    post["content"] = content;
    nlohmann::json doc = nlohmann::json::object();
    doc["topic"] = {{"id", "7"}, {"title", "图"}};
    doc["posts"] = nlohmann::json::array({post});
    site.reply("GET", "/topic/7", 200, kJSON, doc.dump());
  }

  // The worker may not outlive the semaphore it wakes.
  void TearDown() override { a.worker.stop(); }

  // Frames until no picture load is left, each completion taken when the worker says so.
  void drawUntilLoaded() {
    a.render();
    while (a.pictures.loads > 0) {
      woken.acquire();
      a.worker.takeFinished();
      a.render();
    }
  }

  // The content rows of the last layout, without colours.
  std::vector<std::string> plainRows() const {
    std::vector<std::string> rows;
    for (const std::string& line : a.shownLines) rows.push_back(term::stripANSI(line));
    return rows;
  }
};

TEST_F(SitePictures, APictureIsDrawnBelowItsCaptionInCells) {
  serveTopic("看图\n[图片 红: /pic.png]\n完");
  a.openTopicID(ctx, "7", 0);
  // The text frame comes first: the caption alone (as it stands), nothing loaded yet.
  a.layout();
  const std::vector<std::string> before = plainRows();
  ASSERT_GE(before.size(), 7u);
  EXPECT_EQ(before[5], "  │ [图片 红: /pic.png]");
  EXPECT_EQ(before[6], "  │ 完");

  drawUntilLoaded();
  // What the picture becomes on its own, at the same width and way of drawing.
  image::RenderRequest request{image::DrawMode::cellsDirect, static_cast<int>(a.contentWidth()) - 4, 12, std::nullopt};
  auto rendered = image::renderPicture(png, request);
  ASSERT_TRUE(rendered);
  const std::vector<std::string> rows = pictureRows(std::get<image::CellPicture>(rendered->content));
  // 32x32 pixels at 8x16 a cell: 4 columns, 2 rows.
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_GE(a.shownLines.size(), 9u);
  EXPECT_EQ(term::stripANSI(a.shownLines[5]), "  │ [图片 红: /pic.png]");
  EXPECT_EQ(a.shownLines[6], "  │ " + rows[0]);
  EXPECT_EQ(a.shownLines[7], "  │ " + rows[1]);
  EXPECT_EQ(term::stripANSI(a.shownLines[8]), "  │ 完");
  // Red cells in 24-bit colour, and the frame carries them as they are.
  EXPECT_NE(rows[0].find("2;200;30;30"), std::string::npos) << rows[0];
  EXPECT_NE(a.frame().find(rows[1]), std::string::npos);
  EXPECT_EQ(site.count("GET", "/pic.png"), 1u);
}

TEST_F(SitePictures, PicturesThatCannotBeShownKeepTheCaptionWithAReason) {
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"/page.png", "无法加载"},     // an HTML page served as PNG: not a picture at all
      {"/cut.jpg", "图片已损坏"},    // a JPEG cut off before its frame header
      {"/empty.gif", "无法加载"},    // an empty answer
      {"/big.png", "图片过大"},      // a header that claims 40000x40000
      {"/missing.jpg", "无法加载"},  // 404
  };
  std::string content;
  for (const Case& c : cases) content += "[图片: " + c.path + "]\n";
  serveTopic(content);
  a.openTopicID(ctx, "7", 0);
  drawUntilLoaded();
  const std::vector<std::string> rows = plainRows();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    ASSERT_GT(rows.size(), 4 + 2 * i + 1);
    EXPECT_EQ(rows[4 + 2 * i], "  │ [图片: " + cases[i].path + "]");
    EXPECT_EQ(rows[4 + 2 * i + 1], "  │ （" + cases[i].reason + "）");
  }
}

TEST_F(SitePictures, ThePageAsPngIsToldFromItsBytesNotItsType) {
  // The same bytes as the good picture, with a content type that says HTML.
  site.reply("GET", "/typed.png", 200, "text/html", png);
  serveTopic("[图片: /typed.png]");
  a.openTopicID(ctx, "7", 0);
  drawUntilLoaded();
  ASSERT_GE(a.shownLines.size(), 7u);
  EXPECT_NE(a.shownLines[5].find("2;200;30;30"), std::string::npos) << a.shownLines[5];
}

TEST_F(SitePictures, ThePictureRequestCarriesTheOriginAsRefererAndNoCookieToAnotherHost) {
  const std::string elsewhere = "http://localhost:" + std::to_string(site.port()) + "/pic.png";
  serveTopic("[图片: /pic.png]\n[图片: " + elsewhere + "]");
  a.openTopicID(ctx, "7", 0);
  drawUntilLoaded();
  const auto requests = site.requests();
  int same = 0, other = 0;
  for (const testing::RecordedRequest& r : requests) {
    if (r.path != "/pic.png") continue;
    EXPECT_EQ(r.header("Referer"), site.url() + "/");
    if (r.header("Host").starts_with("localhost")) {
      ++other;
      EXPECT_FALSE(r.has("Cookie"));
    } else {
      ++same;
      EXPECT_NE(r.header("Cookie").find("bbs_auth=1374.sig"), std::string::npos);
    }
  }
  EXPECT_EQ(same, 1);
  EXPECT_EQ(other, 1);
}

TEST_F(SitePictures, TheKeyHidesAndShowsPictures) {
  serveTopic("[图片: /pic.png]\n完");
  a.openTopicID(ctx, "7", 0);
  drawUntilLoaded();
  ASSERT_EQ(term::stripANSI(a.shownLines[7]), "  │ 完");
  a.handleInput(ctx, "i");
  a.layout();
  EXPECT_EQ(term::stripANSI(a.shownLines[5]), "  │ 完");
  EXPECT_EQ(a.status, "图片已隐藏（按 i 显示）");
  a.handleInput(ctx, "i");
  a.layout();
  EXPECT_EQ(term::stripANSI(a.shownLines[7]), "  │ 完");
  // Shown again from memory: no second request.
  EXPECT_EQ(site.count("GET", "/pic.png"), 1u);
}

TEST_F(SitePictures, OffDrawsNothingAndFetchesNothing) {
  a.pictures.settings.setting = image::ImagesSetting::off;
  serveTopic("[图片: /pic.png]\n完");
  a.openTopicID(ctx, "7", 0);
  a.render();
  EXPECT_EQ(a.pictures.loads, 0);
  EXPECT_EQ(term::stripANSI(a.shownLines[5]), "  │ 完");
  EXPECT_EQ(site.count("GET", "/pic.png"), 0u);
}

TEST_F(SitePictures, LeavingTheTopicForgetsItsPictures) {
  serveTopic("[图片: /pic.png]");
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"图"}])");
  a.openTopicID(ctx, "7", 0);
  drawUntilLoaded();
  EXPECT_EQ(a.pictures.cache.size(), 1u);
  a.loadTopics(ctx);
  a.render();
  EXPECT_NE(a.view, View::topic);
  EXPECT_EQ(a.pictures.cache.size(), 0u);
  EXPECT_TRUE(a.pictures.slots.empty());
  EXPECT_EQ(a.pictures.loads, 0);
}

TEST_F(SitePictures, KittyPicturesArePlacedWhenWhollyOnScreenAndTakenAwayAfter) {
  a.pictures.settings.setting = image::ImagesSetting::kitty;
  std::string content = "[图片: /pic.png]";
  for (int i = 0; i < 40; ++i) content += "\n行";
  serveTopic(content);
  a.openTopicID(ctx, "7", 0);
  drawUntilLoaded();
  // The picture's first frame is a whole one (it erases the screen, after which kitty may free
  // a picture): it transmits the picture and places it at its box's first row.
  const std::string& drawn = fake.writes.back();
  EXPECT_NE(drawn.find(term::kClearScreen), std::string::npos);
  EXPECT_NE(drawn.find("\x1b_Ga=t,"), std::string::npos);
  EXPECT_NE(drawn.find("a=p,i=1,p=1"), std::string::npos) << drawn.substr(drawn.size() - 200);
  ASSERT_EQ(a.pictures.placed.size(), 1u);
  // A frame that leaves it where it is writes what changed and sends nothing of the picture.
  a.setStatus("看完了");
  a.render();
  const std::string& same = fake.writes.back();
  EXPECT_NE(same.find("看完了"), std::string::npos);
  EXPECT_EQ(same.find(term::kClearScreen), std::string::npos);
  EXPECT_EQ(same.find("\x1b_G"), std::string::npos);
  EXPECT_EQ(a.pictures.placed.size(), 1u);
  // Scrolled so that its first row is off the screen: the placement goes, none is made.
  a.scroll = 6;
  a.render();
  const std::string& after = fake.writes.back();
  EXPECT_NE(after.find("a=d,d=i,i=1,p=1"), std::string::npos);
  EXPECT_EQ(after.find("a=p,"), std::string::npos);
  EXPECT_TRUE(a.pictures.placed.empty());
  // After the editor or a picker drew over the screen, the next frame places it afresh.
  a.scroll = 0;
  a.render();
  ASSERT_EQ(a.pictures.placed.size(), 1u);
  a.hidePictureGraphics();
  a.render();
  EXPECT_NE(fake.writes.back().find("a=p,i=1,p=1"), std::string::npos);
}

TEST_F(SitePictures, AStoredPictureIsShownWithoutTheSite) {
  testing::TempDir dir;
  store::StoreSettings settings;
  settings.path = dir.path() + "/store.db";
  auto opened = store::Store::open(settings);
  ASSERT_TRUE(opened) << opened.error().message;
  a.store = std::move(*opened);
  serveTopic("[图片: /pic.png]\n完");
  a.openTopicID(ctx, "7", 0);
  a.afterFrame();  // the topic is kept, so its pictures may be
  drawUntilLoaded();
  ASSERT_EQ(site.count("GET", "/pic.png"), 1u);
  auto kept = a.store.picture(site.url() + "/pic.png");
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->bytes, png);

  // Reopened after the topic was left: from the store, not the site.
  a.leavePictures();
  site.reply("GET", "/pic.png", 500, "text/plain", "gone");
  drawUntilLoaded();
  EXPECT_EQ(site.count("GET", "/pic.png"), 1u);
  EXPECT_EQ(term::stripANSI(a.shownLines[7]), "  │ 完");
}

}  // namespace
}  // namespace quorvan::app
