// Pictures in the topic view: the way of drawing, the rows each picture takes, their loads on
// the background worker (the stored copy first, else the site), and the kitty placements and
// sixels written after the frame.
#include <algorithm>
#include <cstdlib>

#include "app/concat.h"
#include "app/picture_rows.h"
#include "app/picture_terminal.h"
#include "app/state.h"
#include "image/picture_header.h"
#include "term/graphics.h"
#include "term/layout.h"
#include "term/screen_control.h"
#include "term/style.h"

namespace quorvan::app {

namespace {

std::string envOf(const char* name) {
  // A variable that is not set and one set to nothing both read as "".
  const char* v = std::getenv(name);
  return v ? v : "";
}

// What a load gives back to the run loop.
struct PictureLoad {
  // Begins as a failure, so a load that never got its bytes takes the failure branch on the run
  // loop.
  image::PictureResult<image::Rendered> rendered = image::pictureFailure(image::PictureFault::unsupported);
  std::string failure;  // set when it failed: the reason shown
  std::string fetched;  // the bytes from the site, to be kept in the store
};

std::string failureText(const image::PictureError& e) { return std::string(image::reasonText(e.fault)); }

}  // namespace

std::vector<std::string> captionURLs(std::string_view paragraph) {
  std::vector<std::string> urls;
  constexpr std::string_view kOpen = "[图片";
  for (std::size_t at = paragraph.find(kOpen); at != std::string_view::npos; at = paragraph.find(kOpen, at)) {
    const std::size_t close = paragraph.find(']', at);
    if (close == std::string_view::npos) break;
    const std::string_view inside = paragraph.substr(at + kOpen.size(), close - at - kOpen.size());
    // Moved past the bracket before the checks below, so a caption they skip is not found again.
    at = close + 1;
    // The last ": " splits the caption, so alt text may hold one itself: "[图片 a: b: /x.png]" gives
    // "/x.png".
    const std::size_t colon = inside.rfind(": ");
    if (colon == std::string_view::npos) continue;
    const std::string_view url = inside.substr(colon + 2);
    if (url.empty() || url.find_first_of(" \t") != std::string_view::npos) continue;
    urls.emplace_back(url);
  }
  return urls;
}

image::TerminalEnvironment environmentNow() {
  return {envOf("TERM"), envOf("TERM_PROGRAM"), envOf("COLORTERM"), envOf("KITTY_WINDOW_ID"), envOf("TMUX"), envOf("STY")};
}

image::DrawMode App::pictureMode() {
  // Tested before the choice and not stored in it, so showing the pictures again brings back the
  // way chosen earlier.
  if (pictures.hidden || (siteClient && siteClient->isDemo())) return image::DrawMode::off;
  if (pictures.chosen) return *pictures.chosen;
  const image::TerminalAnswers answers = pictureAnswers(terminalFacts);
  const image::DrawMode mode = image::chooseDrawMode(pictures.settings.setting, pictures.settings.env, answers);
  // Final once the answers are in (or when the configuration names the way); until then cells.
  if (answers.complete || pictures.settings.setting != image::ImagesSetting::automatic) {
    // Rows laid out with a provisional mode may no longer fit, hence the new revision.
    pictures.chosen = mode;
    ++pictures.revision;
  }
  return mode;
}

// The rows the layout keeps free for a picture: its box's height once drawn, one for the reason of
// a failure, none while it waits or loads. The cache key holds the width and the mode, so after a
// resize the old drawing no longer counts.
int App::pictureRowCount(const std::string& url) {
  const image::DrawMode mode = pictureMode();
  if (mode == image::DrawMode::off) return 0;
  const std::string address = absoluteURL(url);
  if (auto drawn = pictures.cache.find({address, static_cast<int>(contentWidth()), mode})) return drawn->box.rows;
  const auto slot = pictures.slots.find(address);
  if (slot != pictures.slots.end() && !slot->second.failure.empty()) return 1;
  return 0;
}

std::vector<std::string> App::pictureLines(const std::string& url, int rows) {
  const image::DrawMode mode = pictureMode();
  const std::string address = absoluteURL(url);
  std::vector<std::string> lines;
  if (auto drawn = pictures.cache.find({address, static_cast<int>(contentWidth()), mode})) {
    // Kitty and sixel pictures have no text; their lines stay empty and pictureGraphics draws over
    // them.
    if (const auto* cells = std::get_if<image::CellPicture>(&drawn->content)) lines = pictureRows(*cells);
  } else if (const auto slot = pictures.slots.find(address); slot != pictures.slots.end()) {
    // A picture still loading has an empty reason; with rows at 0 the resize below drops this
    // line.
    lines.push_back(concat({palette.muted, "（", slot->second.failure, "）", term::kReset}));
  }
  lines.resize(static_cast<std::size_t>(std::max(rows, 0)));
  return lines;
}

// Forgets everything about the open topic's pictures, in the terminal too. nextKittyID is kept, so
// a later picture does not take the id of one deleted here.
void App::leavePictures() {
  worker.cancel(kPictureGroup);
  std::string out;
  for (const auto& [key, id] : pictures.kittyIDs) out += term::kittyDeleteImage(id);
  if (!out.empty() && term.write) term.write(out);
  pictures.kittyIDs.clear();
  pictures.placed.clear();
  pictures.spots.clear();
  pictures.onScreen.clear();
  pictures.slots.clear();
  pictures.cache.clear();
  // Starts the count afresh for the next topic. Each completion lowers it by one, so those of the
  // cancelled group must not run after this.
  pictures.loads = 0;
  pictures.topicID.clear();
  ++pictures.revision;
}

void App::togglePictures() {
  pictures.hidden = !pictures.hidden;
  if (pictures.hidden) {
    // What is on its way still comes in; it is drawn when pictures are shown again.
    hidePictureGraphics();
  }
  ++pictures.revision;
  setStatus(pictures.hidden ? "图片已隐藏（按 i 显示）" : "显示图片");
}

// Removes the placements only; the ids in kittyIDs stay for the next frame that shows the
// pictures.
void App::hidePictureGraphics() {
  std::string out;
  for (const auto& [id, placement] : pictures.placed) out += term::kittyDeletePlacement(id, placement);
  pictures.placed.clear();
  // Whatever is drawn over them next, the frame after it places them afresh.
  pictures.onScreen.clear();
  if (!out.empty() && term.write) term.write(out);
}

// Runs in two steps: it lists the pictures to draw outside the text on the coming frame (spots),
// then hands missing ones to the worker. The spots come first because the second step may return
// early when enough loads are running.
void App::schedulePictures(std::int64_t rows) {
  pictures.spots.clear();
  if (view != View::topic) {
    // Help keeps the topic's pictures for the way back; any other view leaves them.
    if (view != View::help && !pictures.topicID.empty()) leavePictures();
    return;
  }
  if (pictures.topicID != topic.ID) {
    if (!pictures.topicID.empty()) leavePictures();
    pictures.topicID = topic.ID;
  }
  const image::DrawMode mode = pictureMode();
  if (mode == image::DrawMode::off || posts.empty() || !siteClient) return;
  const int width = static_cast<int>(contentWidth());

  // Kitty and sixels: a picture is drawn only when its whole box is on screen.
  const bool graphics = mode == image::DrawMode::kitty || mode == image::DrawMode::sixel;
  // One past the last line shown: scroll 40 with 20 rows gives 60, or less where the topic ends
  // sooner.
  const std::int64_t last = std::min(scroll + rows, postCache.lines);
  if (graphics) {
    for (std::int64_t k = scroll; k < last; ++k) {
      const std::size_t i = postAtLine(k);
      const std::int64_t offset = k - postCache.starts[i];
      PostLinesCache::Entry& e = postCache.entries[i];
      // Offset 0 is the post's first line, before its body; body lines count from 1, which is why
      // pictureStart is read at offset - 1.
      if (offset < 1 || offset > e.rows) continue;
      if (!e.finished) finishBody(e);
      const int at = e.pictureStart[static_cast<std::size_t>(offset - 1)];
      if (at < 0) continue;
      const std::string address = absoluteURL(e.anchors[static_cast<std::size_t>(at)].url);
      auto drawn = pictures.cache.find({address, width, mode});
      if (!drawn || k + drawn->box.rows > last) continue;
      pictures.spots.push_back({static_cast<int>(k - scroll), 4, address, std::move(drawn)});
    }
  }

  if (pictures.loads >= kPictureLoads) return;
  // The pictures to load: those of the posts on screen first, then the rest in order.
  std::vector<std::string> wanted;
  // Skips what is loading, what failed and what is already drawn for this width and mode. A
  // failure is therefore not tried again until leavePictures clears the slots. A picture that
  // loaded but is no longer in the cache, or was drawn for another width, is asked for again.
  const auto want = [&](std::size_t i) {
    for (const PictureAnchor& a : postCache.entries[i].anchors) {
      std::string address = absoluteURL(a.url);
      const auto slot = pictures.slots.find(address);
      if (slot != pictures.slots.end() && (slot->second.loading || !slot->second.failure.empty())) continue;
      if (pictures.cache.find({address, width, mode})) continue;
      if (std::find(wanted.begin(), wanted.end(), address) == wanted.end()) wanted.push_back(std::move(address));
    }
  };
  const std::size_t first = postAtLine(scroll);
  for (std::size_t i = first; i < posts.size() && postCache.starts[i] < last; ++i) want(i);
  // Passes over the posts on screen a second time; the search in want keeps their addresses from
  // being listed twice.
  for (std::size_t i = 0; i < posts.size() && wanted.size() < static_cast<std::size_t>(kPictureLoads); ++i) want(i);

  const std::string base = baseURL();
  for (const std::string& address : wanted) {
    if (pictures.loads >= kPictureLoads) break;
    // The entry is made before the address is checked, so a refusal has a place to keep its
    // reason, and want passes over it from then on.
    PictureState::Slot& slot = pictures.slots[address];
    slot.width = width;
    slot.mode = mode;
    switch (client::checkPictureURL(base, address)) {
      case client::PictureURLCheck::insecure:
        slot.failure = kInsecurePicture;
        // The reason now takes a row of its own, so the layout has to be made again.
        ++pictures.revision;
        continue;
      case client::PictureURLCheck::invalid:
        slot.failure = image::reasonText(image::PictureFault::unsupported);
        ++pictures.revision;
        continue;
      case client::PictureURLCheck::ok: break;
    }
    // Set before the job is submitted, so the next call does not ask for the same picture.
    slot.loading = true;
    ++pictures.loads;
    // The stored copy, when there is one, spares the site a request (and works offline).
    std::optional<std::string> stored;
    // A store error counts as having no copy, and the site is asked instead.
    if (auto kept = store.picture(address); kept && *kept) stored = std::move((*kept)->bytes);
    if (!stored && local.offline) {
      // Nothing is submitted here, so no completion would undo the mark and the count.
      slot.loading = false;
      --pictures.loads;
      slot.failure = image::reasonText(image::PictureFault::unsupported);
      ++pictures.revision;
      continue;
    }
    // Four cells less than the content width, but at least one: 80 gives 76.
    const image::RenderRequest request{mode, std::max(1, width - 4), pictures.settings.rows, pictureCell(terminalFacts)};
    client::Client* site = siteClient;
    // Shared, so that copying the job does not copy the picture's bytes.
    auto bytes = std::make_shared<std::optional<std::string>>(std::move(stored));
    // The job runs on the worker and works from its captured values; what it finds goes into load.
    // The completion it returns is what changes the slots, the cache and the store, on the run
    // loop.
    worker.submit(std::string(kPictureGroup), [this, site, address, request, bytes, width, mode,
                                               topicID = topic.ID](const Context& ctx, std::stop_token stop) -> Worker::Completion {
      auto load = std::make_shared<PictureLoad>();
      std::string fetched;
      if (!*bytes) {
        auto answer = site->Picture(ctx, address);
        if (!answer) {
          load->failure = image::reasonText(image::PictureFault::unsupported);
        } else if (answer->tooLarge) {
          load->failure = image::reasonText(image::PictureFault::tooLarge);
        } else {
          fetched = std::move(answer->bytes);
        }
      }
      if (load->failure.empty()) {
        const std::string_view data = *bytes ? std::string_view(**bytes) : std::string_view(fetched);
        image::DecodeOptions options;
        // Lets a cancelled load give up in the middle of decoding.
        options.stopRequested = [stop] { return stop.stop_requested(); };
        load->rendered = image::renderPicture(data, request, options);
        // Only bytes fetched now and drawn without error are passed on to be saved; a copy that
        // came from the store is not written back.
        if (!load->rendered) load->failure = failureText(load->rendered.error());
        else if (!fetched.empty()) load->fetched = std::move(fetched);
      }
      return [this, load, address, width, mode, topicID] {
        --pictures.loads;
        // Looked up again by address, since the reference taken when the load was scheduled may be
        // gone by now.
        PictureState::Slot& slot = pictures.slots[address];
        slot.loading = false;
        if (load->rendered) {
          // Stored under the width and mode it was asked for. If the window changed meanwhile,
          // lookups miss it and the picture is scheduled again.
          pictures.cache.put({address, width, mode}, std::make_shared<const image::Rendered>(std::move(*load->rendered)));
          if (!load->fetched.empty()) {
            if (Status st = store.savePicture(topicID, address, load->fetched); !st) noteStoreTrouble(st.error());
          }
        } else {
          slot.failure = load->failure.empty() ? failureText(load->rendered.error()) : load->failure;
        }
        // Moves on success and on failure, as either changes the number of rows the picture takes.
        ++pictures.revision;
      };
    });
  }
}

bool App::picturesMoved() const {
  const auto same = [](const PictureSpot& a, const PictureSpot& b) {
    // Compares the pointers, so a picture rendered again counts as moved even in the same place.
    return a.row == b.row && a.col == b.col && a.url == b.url && a.picture == b.picture;
  };
  return !std::ranges::equal(pictures.spots, pictures.onScreen, same);
}

// Returns the sequences to write after the frame: the old placements are deleted first, then each
// spot is drawn and noted as on screen.
std::string App::pictureGraphics() {
  std::string out;
  for (const auto& [id, placement] : pictures.placed) out += term::kittyDeletePlacement(id, placement);
  pictures.placed.clear();
  pictures.onScreen.clear();
  // The deletions are still returned, and onScreen stays empty.
  if (tooSmall()) return out;
  pictures.onScreen = pictures.spots;
  for (const PictureSpot& spot : pictures.spots) {
    const image::Rendered& drawn = *spot.picture;
    // Spots count from 0 and cursorTo from 1, and one more row is skipped above the lines: row 0,
    // column 4 becomes row 2, column 5.
    out += term::cursorTo(spot.row + 2, spot.col + 1);
    if (const auto* kitty = std::get_if<image::KittyPicture>(&drawn.content)) {
      // The width is part of the key, so the same picture at another size gets an id of its own.
      const std::string key = concat({spot.url, " ", std::to_string(drawn.box.cols)});
      // An address already known keeps its id, and sending it again replaces the pixels under that
      // id.
      auto [it, fresh] = pictures.kittyIDs.try_emplace(key, pictures.nextKittyID);
      if (fresh) ++pictures.nextKittyID;
      // The frame began by erasing the screen, which lets the terminal free a picture that had
      // only placements there (kitty 0.26 does): its pixels go again with every frame.
      out += term::kittyTransmit({it->second, kitty->size.width, kitty->size.height, kitty->alpha}, kitty->deflated);
      // Numbered through the frame from 1, so a picture that stands twice in the topic gets two
      // distinct placements of one id.
      const int placement = static_cast<int>(pictures.placed.size()) + 1;
      out += term::kittyPlace(it->second, placement, drawn.box.cols, drawn.box.rows);
      pictures.placed.emplace_back(it->second, placement);
    } else if (const auto* sixel = std::get_if<image::SixelPicture>(&drawn.content)) {
      // A sixel has no id, so nothing is noted in placed; it goes away only when its cells are
      // drawn over.
      out += term::sixelImage(sixel->data);
    }
  }
  return out;
}

}  // namespace quorvan::app
