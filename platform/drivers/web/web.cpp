#include "platform/drivers/web/web.h"

#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drivers/shared/keys.h"
#include "platform/drivers/shared/png.h"
#include "platform/drivers/shared/shown_frame.h"

// The page's half of the driver (page.js). Each call is short and returns at once, except
// NextFrame, which the program waits in while the browser runs.
EM_JS(void, OrvaneSetTitle, (const char* caption), { orvanePage.setTitle(UTF8ToString(caption)); });
EM_JS(void, OrvaneResize, (int width, int height), { orvanePage.resize(width, height); });
EM_JS(void, OrvaneShow, (), { orvanePage.show(); });
EM_JS(void, OrvanePut, (const void* rgba, int width, int height),
      { orvanePage.put(rgba, width, height); });
EM_ASYNC_JS(void, OrvaneNextFrame, (int wait), { await orvanePage.nextFrame(wait); });
EM_JS(void, OrvaneAddKey, (const char* code, int length, int scanCode),
      { orvanePage.addKey(UTF8ToString(code, length), scanCode); });
EM_JS(void, OrvaneReadKeys, (std::uint8_t * state), { orvanePage.readKeys(state); });
EM_JS(void, OrvaneKeepSnap, (const char* file, const void* rgba, int width, int height),
      { orvanePage.keepSnap(UTF8ToString(file), rgba, width, height); });

namespace drivers {
namespace {

// A picture as the canvas takes it: 8-bit R, G, B and an opaque alpha per pixel, in memory order
// (WebAssembly is little-endian, so R is the low byte).
void WidenToRgba(const std::uint16_t* pixels, int width, int height, int pitch,
                 std::vector<std::uint32_t>& rgba) {
  rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::uint32_t* out = rgba.data();
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      const auto [r, g, b] = WidenRgb565(row[x]);
      *out++ = 0xff000000u | static_cast<std::uint32_t>(b) << 16 |
               static_cast<std::uint32_t>(g) << 8 | r;
    }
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
  std::vector<std::uint32_t> rgba;
  WidenToRgba(pixels, width, height, pitchPixels, rgba);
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

  void Present(const Picture& frame, bool wait) override {
    WidenToRgba(frame.pixels, frame.width, frame.height, frame.pitch, rgba_);
    OrvanePut(rgba_.data(), frame.width, frame.height);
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
  }

  ShownFrame shown_;
  std::vector<std::uint32_t> rgba_;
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
