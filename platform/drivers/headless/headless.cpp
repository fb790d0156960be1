#include "platform/drivers/headless/headless.h"

#include "platform/drivers/shared/shown_frame.h"

namespace drivers::headless {
namespace {

class MemoryVideo final : public Video {
 public:
  explicit MemoryVideo(bool keepShown) : shown_(keepShown) {}
  std::int32_t CreateWindow(const WindowSettings& settings) override {
    shown_.Clear(settings.width, settings.height);
    return 1;
  }
  void ShowWindow() override {}
  void HandleMessages() override {}
  void SetExclusive(bool) override {}
  bool CanSetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) override {
    return bitsPerPixel == 16 && width > 0 && height > 0 && width <= 4096 && height <= 4096;
  }
  void SetMode(std::int32_t width, std::int32_t height) override { shown_.Clear(width, height); }
  void RestoreMode() override {}
  void Present(const Picture& frame, bool) override { shown_.Keep(frame); }
  Picture Shown() override { return shown_.picture(); }
  void ShowReport(std::string_view) override {}

 private:
  ShownFrame shown_;
};

class NoKeys final : public Keyboard {
 public:
  void Poll(std::array<std::uint8_t, 256>& state) override { state.fill(0); }
  bool Finish() override { return true; }
};

}  // namespace

Opened Open(const VideoUse& use) {
  return {std::make_unique<MemoryVideo>(use.keepShown), std::make_unique<NoKeys>()};
}

}  // namespace drivers::headless
