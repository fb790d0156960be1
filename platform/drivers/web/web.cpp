#include "platform/drivers/web/web.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/drivers/shared/keys.h"
#include "platform/drivers/shared/png.h"
#include "platform/drivers/shared/shown_frame.h"

// The page's half of the driver (page.js). Each call is short and returns at once, except
// OrvaneNextFrame, which the program waits in while the browser runs.
EM_JS(void, OrvaneSetTitle, (const char* caption), { orvanePage.setTitle(UTF8ToString(caption)); });
EM_JS(void, OrvaneResize, (int width, int height), { orvanePage.resize(width, height); });
EM_JS(void, OrvaneShow, (), { orvanePage.show(); });
EM_JS(void, OrvanePut, (const void* rgba, int width, int height, int top, int rows),
      { orvanePage.put(rgba, width, height, top, rows); });
EM_ASYNC_JS(void, OrvaneNextFrame, (int wait), { await orvanePage.nextFrame(wait); });
EM_JS(void, OrvaneAddKey, (const char* code, int length, int scanCode),
      { orvanePage.addKey(UTF8ToString(code, length), scanCode); });
EM_JS(void, OrvaneReadKeys, (std::uint8_t * state), { orvanePage.readKeys(state); });
EM_JS(void, OrvaneKeepSnap, (const char* file, const void* rgba, int width, int height),
      { orvanePage.keepSnap(UTF8ToString(file), rgba, width, height); });

namespace drivers {
namespace {

// An RGB565 pixel as the canvas takes it: 8-bit R, G, B and an opaque alpha, in memory order
// (WebAssembly is little-endian, so R is the low byte), each channel widened as in snaps. On
// 32-bit values and always inlined, so that a loop of it runs on vectors.
[[gnu::always_inline]] constexpr std::uint32_t RgbaOf(std::uint32_t pixel) {
  const std::uint32_t r5 = pixel >> 11;
  const std::uint32_t g6 = (pixel >> 5) & 0x3f;
  const std::uint32_t b5 = pixel & 0x1f;
  return 0xff000000u | (b5 << 3 | b5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (r5 << 3 | r5 >> 2);
}

constexpr bool WidensAsSnaps() {
  for (std::uint32_t value = 0; value < 64; ++value) {
    for (const std::uint32_t pixel : {value << 11 & 0xf800, value << 5, value & 0x1f}) {
      const auto [r, g, b] = WidenRgb565(static_cast<std::uint16_t>(pixel));
      if (RgbaOf(pixel) != (0xff000000u | std::uint32_t{b} << 16 | std::uint32_t{g} << 8 | r))
        return false;
    }
  }
  return true;
}
static_assert(WidensAsSnaps(), "the canvas and the snaps must widen every channel alike");

// Rows first to last (not included) of a picture into the same rows of `rgba`.
void WidenRows(const Picture& picture, int first, int last, std::uint32_t* rgba) {
  // A local: the stores below could change the field it is read from, as far as the compiler knows.
  const int width = picture.width;
  for (int y = first; y < last; ++y) {
    const std::uint16_t* row = picture.pixels + static_cast<std::ptrdiff_t>(y) * picture.pitch;
    std::uint32_t* out = rgba + static_cast<std::ptrdiff_t>(y) * width;
    // The build optimises for size, which would leave the loop scalar.
#pragma clang loop vectorize(enable)
    for (int x = 0; x < width; ++x) out[x] = RgbaOf(row[x]);
  }
}

}  // namespace

// In the browser a snap is no file: the picture is kept for the page, in window.orvaneSnaps
// under the snap's name as the key script wrote it, as a PNG data URL.
void WritePng(const std::filesystem::path& file, const std::uint16_t* pixels, int width, int height,
              int pitchPixels) {
  if (width < 1 || width > 4096 || height < 1 || height > 4096 || pitchPixels < width || !pixels)
    throw PngError(file.string() + ": cannot keep a " + std::to_string(width) + "x" +
                   std::to_string(height) + " picture");
  std::vector<std::uint32_t> rgba(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height));
  WidenRows({pixels, width, height, pitchPixels}, 0, height, rgba.data());
  OrvaneKeepSnap(file.c_str(), rgba.data(), width, height);
}

namespace web {
namespace {

class CanvasVideo final : public Video {
 public:
  explicit CanvasVideo(bool keepShown) : shown_(keepShown) {}

  std::int32_t CreateWindow(const WindowSettings& settings) override {
    OrvaneSetTitle(std::string(settings.caption).c_str());
    Resize(settings.width, settings.height);
    return 1;
  }
  void ShowWindow() override { OrvaneShow(); }
  // The browser delivers the page's events while a present waits.
  void HandleMessages() override {}
  // The page is the full screen; the page asks the browser for its own on a click or F11.
  void SetExclusive(bool) override {}
  bool CanSetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) override {
    return bitsPerPixel == 16 && width > 0 && height > 0 && width <= 4096 && height <= 4096;
  }
  void SetMode(std::int32_t width, std::int32_t height) override { Resize(width, height); }
  // The canvas keeps the mode, so that the last frame stays on the page when the program ends.
  void RestoreMode() override {}

  // Only the rows that differ from the last frame are converted and put into the canvas: a
  // still picture costs one comparison, and the browser has nothing to paint again.
  void Present(const Picture& frame, bool wait) override {
    const auto [first, last] = ChangedRows(frame);
    if (first < last) {
      WidenRows(frame, first, last, rgba_.data());
      OrvanePut(rgba_.data(), frame.width, frame.height, first, last - first);
    }
    shown_.Keep(frame);
    OrvaneNextFrame(wait ? 1 : 0);
  }
  Picture Shown() override { return shown_.picture(); }
  // The run time's report is on standard error, whose lines page.js shows on the page.
  void ShowReport(std::string_view) override {}

 private:
  void Resize(std::int32_t width, std::int32_t height) {
    OrvaneResize(width, height);
    shown_.Clear(width, height);
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    rgba_.assign(pixels, 0);
    last_.assign(pixels, 0);
    width_ = width;
    height_ = height;
    whole_ = true;  // a resized canvas is black
  }

  // The rows [first, last) in which the frame differs from the last one put, which it replaces.
  std::pair<int, int> ChangedRows(const Picture& frame) {
    if (frame.width != width_ || frame.height != height_) Resize(frame.width, frame.height);
    int first = whole_ ? 0 : frame.height;
    int last = whole_ ? frame.height : 0;
    whole_ = false;
    for (int y = 0; y < frame.height; ++y) {
      const std::uint16_t* row = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch;
      std::uint16_t* kept = last_.data() + static_cast<std::ptrdiff_t>(y) * frame.width;
      std::uint16_t differ = 0;
#pragma clang loop vectorize(enable)
      for (int x = 0; x < frame.width; ++x) differ |= static_cast<std::uint16_t>(row[x] ^ kept[x]);
      if (differ == 0) continue;
      std::copy_n(row, frame.width, kept);
      first = std::min(first, y);
      last = y + 1;
    }
    return {first, std::max(first, last)};
  }

  ShownFrame shown_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint32_t> rgba_;  // what the canvas shows, as it takes it
  std::vector<std::uint16_t> last_;  // the frame last put into the canvas
  bool whole_ = true;                // every row must be put
};

class PageKeyboard final : public Keyboard {
 public:
  PageKeyboard() {
    for (const keys::Key& key : keys::kKeys)
      OrvaneAddKey(key.domCode.data(), static_cast<int>(key.domCode.size()), key.scanCode);
  }
  void Poll(std::array<std::uint8_t, 256>& state) override { OrvaneReadKeys(state.data()); }
  bool Finish() override { return true; }
};

}  // namespace

Opened Open(const VideoUse& use) {
  return {std::make_unique<CanvasVideo>(use.keepShown), std::make_unique<PageKeyboard>()};
}

}  // namespace web
}  // namespace drivers
