// Pictures: a 1200x800 JPEG decoded at its box's scale and converted to character cells (the
// box a 100-column, 12-row content area gives it, 36x12, and the whole 100x12), with the decode
// and the conversion apart; and the peak memory of decoding a set of broken and hostile
// pictures (among them a PNG whose header claims 40000x40000) in a process of its own,
// reported as counters (MB); and the peak memory of a front end scrolled through a topic of
// twenty such pictures, with pictures on and off.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <filesystem>
#include <semaphore>

#include "app/picture_rows.h"
#include "app/state.h"
#include "client/client.h"
#include "image/decode.h"
#include "image/render.h"
#include "support/picture_fixtures.h"

namespace {

using namespace quorvan;
using testing::RowSource;

const std::string& photoJpeg() {
  static const std::string jpeg = testing::encodeJpeg(testing::TestImage::photo(1200, 800), {.quality = 85});
  return jpeg;
}

// The picture in the box a content width of 100 columns and image_rows 12 give it (36x12 at
// the assumed 1:2 cell), from bytes to the lines of the frame.
void BM_JpegToCellsInItsBox(benchmark::State& state) {
  const image::RenderRequest request{image::DrawMode::cellsDirect, 100, 12, std::nullopt};
  for (auto _ : state) {
    auto drawn = image::renderPicture(photoJpeg(), request);
    auto rows = app::pictureRows(std::get<image::CellPicture>(drawn->content));
    benchmark::DoNotOptimize(rows);
  }
  const auto drawn = image::renderPicture(photoJpeg(), request);
  state.counters["cols"] = drawn->box.cols;
  state.counters["rows"] = drawn->box.rows;
}
BENCHMARK(BM_JpegToCellsInItsBox)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same picture stretched over 100x12 cells: decoded for 800x192 pixels, then converted.
void BM_JpegTo100x12Cells(benchmark::State& state) {
  const image::PictureBox box{100, 12};
  const auto colours = state.range(0) ? image::CellColours::direct : image::CellColours::indexed256;
  for (auto _ : state) {
    auto decoded = image::decodePicture(photoJpeg(), image::boxPixels(box, image::DrawMode::cellsDirect, std::nullopt));
    auto cells = image::toCells(decoded->pixels, box, colours);
    benchmark::DoNotOptimize(cells);
  }
  state.SetLabel(state.range(0) ? "24-bit" : "256 colours");
}
BENCHMARK(BM_JpegTo100x12Cells)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegDecodeAtBoxScale(benchmark::State& state) {
  image::Dimensions at;
  for (auto _ : state) {
    auto decoded = image::decodePicture(photoJpeg(), {288, 192});
    at = decoded->decodedAt;
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["decoded_w"] = at.width;
  state.counters["decoded_h"] = at.height;
}
BENCHMARK(BM_JpegDecodeAtBoxScale)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CellsFromDecodedPixels(benchmark::State& state) {
  const auto decoded = image::decodePicture(photoJpeg(), {288, 192});
  for (auto _ : state) benchmark::DoNotOptimize(image::toCells(decoded->pixels, {36, 12}, image::CellColours::direct));
}
BENCHMARK(BM_CellsFromDecodedPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KittyAndSixelInTheirBox(benchmark::State& state) {
  const image::DrawMode mode = state.range(0) ? image::DrawMode::kitty : image::DrawMode::sixel;
  const image::RenderRequest request{mode, 100, 12, image::CellPixels{10, 20}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto drawn = image::renderPicture(photoJpeg(), request);
    bytes = drawn->bytes();
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["KB"] = static_cast<double>(bytes) / 1e3;
  state.SetLabel(state.range(0) ? "kitty (deflated RGB)" : "sixel");
}
BENCHMARK(BM_KittyAndSixelInTheirBox)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A row source of one colour with a little texture: compresses well, decodes like any other.
RowSource plain(int w, int h) {
  return {w, h, [w](int y, std::uint8_t* rgba) {
            for (int x = 0; x < w; ++x) {
              rgba[x * 4] = static_cast<std::uint8_t>(x);
              rgba[x * 4 + 1] = static_cast<std::uint8_t>(y);
              rgba[x * 4 + 2] = 90;
              rgba[x * 4 + 3] = 255;
            }
          }};
}

struct Hostile {
  std::string name;
  std::string bytes;
};

std::vector<Hostile> hostileSet() {
  const std::string jpeg = photoJpeg();
  std::vector<Hostile> set = {
      {"png whose header claims 40000x40000", testing::pngHeaderOnly(40000, 40000)},
      {"png whose header claims 40000x40000, with data", testing::pngHeaderOnly(40000, 40000) + std::string(1 << 20, '\0')},
      {"jpeg cut off", jpeg.substr(0, jpeg.size() / 2)},
      {"HTML served as PNG", "<!DOCTYPE html><html><body>404</body></html>"},
      {"zero-size gif", std::string("GIF89a\0\0\0\0\0\0\0;", 14)},
      {"empty", ""},
      {"9 MB of zeros after a PNG signature", "\x89PNG\r\n\x1A\n" + std::string(9 << 20, '\0')},
      // Within the limits, as large as they allow.
      {"png 7000x7000", testing::encodePng(plain(7000, 7000), {.colour = testing::PngOptions::Colour::rgb, .compression = 1})},
      {"png 7000x7000 interlaced", testing::encodePng(plain(7000, 7000), {.interlaced = true, .compression = 1})},
      {"jpeg 7000x7000", testing::encodeJpeg(plain(7000, 7000), {.quality = 50})},
      {"progressive jpeg 7000x7000", testing::encodeJpeg(plain(7000, 7000), {.quality = 50, .progressive = true})},
      {"progressive jpeg 4000x4000", testing::encodeJpeg(plain(4000, 4000), {.quality = 50, .progressive = true})},
  };
  {
    // libwebp holds a lossless picture whole: the largest the limit lets through.
    testing::TestImage big = testing::TestImage::filled(4096, 3900, {40, 80, 120, 255});
    set.push_back({"lossless webp 4096x3900", testing::encodeWebp(big, true)});
  }
  return set;
}

long maxRssKB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Each picture decoded for a 36x12 box of cells, in a child process whose peak resident size
// is read when it ends (what each gave is printed on standard error); the parent's peak at the
// fork is about what the child starts from.
void BM_HostileSetPeakMemory(benchmark::State& state) {
  const std::vector<Hostile> set = hostileSet();
  std::size_t encoded = 0;
  for (const Hostile& h : set) encoded += h.bytes.size();
  malloc_trim(0);
  double peakMB = 0, startMB = 0;
  for (auto _ : state) {
    startMB = static_cast<double>(maxRssKB()) / 1024;
    const pid_t child = fork();
    if (child == 0) {
      int refused = 0;
      for (const Hostile& h : set) {
        const auto got = image::decodePicture(h.bytes, {288, 192});
        if (!got) ++refused;
        std::fprintf(stderr, "  %-48s %s\n", h.name.c_str(), got ? "decoded" : got.error().detail.c_str());
      }
      _exit(refused);
    }
    int status = 0;
    rusage u{};
    wait4(child, &status, 0, &u);
    peakMB = static_cast<double>(u.ru_maxrss) / 1024;
    state.counters["refused"] = WEXITSTATUS(status);
  }
  state.counters["peak_MB"] = peakMB;
  state.counters["parent_MB_at_fork"] = startMB;
  state.counters["encoded_MB"] = static_cast<double>(encoded) / 1e6;
}
BENCHMARK(BM_HostileSetPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A topic of twenty floors with a 1200x800 JPEG each, kept in a local store, opened in a front
// end on a terminal that swallows what it is given and scrolled through screen by screen, each
// picture drawn as character cells as it comes; in a child process, with pictures on (1) or off
// (0), whose peak resident size is reported.
void BM_TopicOfTwentyJpegsPeakMemory(benchmark::State& state) {
  const bool on = state.range(0) != 0;
  const std::string jpeg = photoJpeg();
  double peakMB = 0;
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      char dirTemplate[] = "/tmp/quorvan-bench-XXXXXX";
      const std::string dir = mkdtemp(dirTemplate);
      int failed = 0;
      {
        client::Config cfg = client::DefaultConfig();
        cfg.BaseURL = "https://bench.invalid";
        auto site = client::New(cfg);
        app::App a = app::New(*site);
        store::StoreSettings settings;
        settings.path = dir + "/store.db";
        settings.imageLimit = std::int64_t{256} << 20;
        a.store = std::move(*store::Store::open(settings));
        core::Topic head;
        head.ID = "1";
        head.Title = "twenty pictures";
        std::vector<core::Post> posts;
        for (int i = 0; i < 20; ++i) {
          core::Post p;
          p.Floor = i + 1;
          p.Author = "amy";
          p.Content = "第 " + std::to_string(i + 1) + " 张\n[图片: https://bench.invalid/" + std::to_string(i) + ".jpg]\n完";
          posts.push_back(std::move(p));
        }
        (void)a.store.saveTopic(head, posts);
        for (int i = 0; i < 20; ++i)
          failed += !a.store.savePicture("1", "https://bench.invalid/" + std::to_string(i) + ".jpg", jpeg);
        std::counting_semaphore<1024> woken{0};
        a.worker.setWake([&woken] { woken.release(); });
        a.term.write = [](std::string_view) {};
        a.term.size = [] { return std::pair<int, int>{104, 40}; };
        a.refreshSize();
        a.pictures.settings.setting = on ? image::ImagesSetting::cells : image::ImagesSetting::off;
        a.pictures.settings.env.colorTerm = "truecolor";
        a.local.offline = true;  // nothing from the network: the pictures are in the store
        a.topic = head;
        a.setPosts(posts);
        a.view = app::View::topic;
        for (;;) {
          a.render();
          while (a.pictures.loads > 0) {
            woken.acquire();
            a.worker.takeFinished();
            a.render();
          }
          if (a.scroll + a.viewportHeight() >= a.lineCount) break;
          a.scrollBy(a.viewportHeight());
        }
        a.worker.stop();
      }
      std::filesystem::remove_all(dir);
      _exit(failed);
    }
    int status = 0;
    rusage u{};
    wait4(child, &status, 0, &u);
    peakMB = static_cast<double>(u.ru_maxrss) / 1024;
    state.counters["store_failures"] = WEXITSTATUS(status);
  }
  state.counters["peak_MB"] = peakMB;
  state.SetLabel(on ? "pictures as cells" : "pictures off");
}
BENCHMARK(BM_TopicOfTwentyJpegsPeakMemory)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
