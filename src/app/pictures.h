#pragma once
// Pictures in the topic view: where they stand in a post (after the paragraph of their
// caption), what the front end knows of each (waiting, being loaded, drawn, refused), and
// what goes to the terminal besides the frame (kitty placements, sixels). Loading and
// conversion run on the background worker; everything here is the run loop's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "image/draw_mode.h"
#include "image/picture_cache.h"
#include "image/render.h"

namespace quorvan::app {

// A picture of a post: after which of its wrapped lines it is drawn (the last line of its
// caption's paragraph), and its address as the caption gives it.
struct PictureAnchor {
  std::size_t afterLine = 0;
  std::string url;
  bool operator==(const PictureAnchor&) const = default;
};

// The addresses of the captions in one paragraph of a post's text ("[图片 alt: address]" or
// "[图片: address]", as the page readers write them), in order.
std::vector<std::string> captionURLs(std::string_view paragraph);

// The worker's group of the open topic's picture loads.
inline constexpr std::string_view kPictureGroup = "pictures";
// Loads handed to the worker at a time.
inline constexpr int kPictureLoads = 3;

// Why a picture is not drawn, said after its caption.
inline constexpr std::string_view kInsecurePicture = "不安全的图片地址";

struct PictureSettings {
  image::ImagesSetting setting = image::ImagesSetting::automatic;
  int rows = 12;  // image_rows
  image::TerminalEnvironment env;
};

// The environment's variables for the choice of drawing (TERM, TERM_PROGRAM, ...).
image::TerminalEnvironment environmentNow();

// One picture drawn outside the text (kitty or sixels) on the last frame: where its box's top
// left cell is (0-based screen row and column) and what it is.
struct PictureSpot {
  int row = 0;
  int col = 0;
  std::string url;
  std::shared_ptr<const image::Rendered> picture;
};

struct PictureState {
  PictureSettings settings;
  bool hidden = false;  // the key i
  std::optional<image::DrawMode> chosen;  // once the choice is final for the run
  std::string topicID;  // the topic the loads belong to
  image::PictureCache cache;
  struct Slot {
    bool loading = false;
    std::string failure;  // the reason shown after the caption, when it failed
    int width = 0;        // what it was loaded for
    image::DrawMode mode = image::DrawMode::off;
  };
  std::unordered_map<std::string, Slot> slots;  // by absolute address
  int loads = 0;                  // handed to the worker, not yet taken back
  std::uint64_t revision = 1;     // moves whenever a picture's rows may have changed
  // kitty: the id of each picture sent (by address and width), the placements on screen.
  std::unordered_map<std::string, int> kittyIDs;
  int nextKittyID = 1;
  std::vector<std::pair<int, int>> placed;  // id, placement
  std::vector<PictureSpot> spots;           // made by the last layout of the topic view
  std::vector<PictureSpot> onScreen;        // what the frame on screen has drawn of them
};

}  // namespace quorvan::app
