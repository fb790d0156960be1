#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/drivers/sdl/presenter.h"
#include "platform/drivers/sdl/subsystem.h"
#include "platform/drivers/shared/damage.h"
#include "platform/drivers/shared/frame_scaler.h"
#include "platform/drivers/shared/layout.h"

namespace drivers::sdl {
namespace {

// The window pixel layout as FrameScaler writes it, or nothing for one it cannot write.
std::optional<FrameScaler::Format> ScalerFormat(Uint32 pixelFormat) {
  int bits = 0;
  FrameScaler::Format format{static_cast<int>(SDL_BYTESPERPIXEL(pixelFormat)), 0, 0, 0, 0};
  if (SDL_PixelFormatEnumToMasks(pixelFormat, &bits, &format.red, &format.green, &format.blue,
                                 &format.alpha) != SDL_TRUE ||
      !FrameScaler::Takes(format)) {
    return std::nullopt;
  }
  return format;
}

// Each frame is scaled straight into the window's own pixels (shared memory on X11). The pixels
// keep the last frame between presents, so only the rectangles that changed are scaled again and
// sent.
class Direct final : public Presenter {
 public:
  explicit Direct(const PresenterSettings& settings) : settings_(settings) {}

  int MaxSide() const override { return 16384; }

  void SetMode(const Picture& black) override {
    sent_.reserve(Damage::MostRects(black.width, black.height));
    modeW_ = black.width;
    modeH_ = black.height;
    stale_ = true;
  }

  void Present(const Picture& frame, std::span<const Rect> changed) override {
    if (Prepare(frame)) {
      ShowAll();  // new pixels, the frame already on them
    } else if (!changed.empty()) {
      Send(frame, changed);
    }
  }

  void Redraw(const Picture& last) override {
    Prepare(last);
    ShowAll();
  }
  void WindowChanged() override { stale_ = true; }
  bool vsync() const override { return false; }
  void StopVsync() override {}

 private:
  // Makes the window's pixels (surface_) ready for the frame's rectangles. Returns whether they
  // were new (first use, a new window size): then they have just been drawn whole, the background
  // before there is a display, else black bars and `frame` (black while it is empty), so that no
  // present or redraw ever shows a black display in place of a picture.
  bool Prepare(const Picture& frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(settings_.window);
    if (surface == nullptr) Fail("cannot reach the window's pixels");
    if (!stale_ && surface == surface_ && surface->w == surfaceW_ && surface->h == surfaceH_) {
      return false;
    }
    const std::optional<FrameScaler::Format> format = ScalerFormat(surface->format->format);
    if (!format) {
      throw Fault("sdl video: the window's pixels changed to a format (" +
                  std::string(SDL_GetPixelFormatName(surface->format->format)) +
                  ") the driver cannot write");
    }
    const std::uint32_t colour = modeW_ > 0 ? 0 : settings_.background;
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGB(surface->format, static_cast<Uint8>(colour >> 16),
                            static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour)));
    place_ = modeW_ > 0 && surface->w > 0 && surface->h > 0
                 ? Place(surface->w, surface->h, modeW_, modeH_, settings_.scale)
                 : Placement{};
    if (place_.w > 0 && place_.h > 0) {
      scaler_.Configure(modeW_, modeH_, place_.w, place_.h, *format);
      if (frame.width > 0 && frame.height > 0) {
        Lock(surface);
        scaler_.Scale(frame, Target(surface, {0, 0, 0, 0}), surface->pitch);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      }
    }
    surface_ = surface;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    stale_ = false;
    return true;
  }

  // Scales the changed rectangles of frame into the window's pixels and sends just those.
  void Send(const Picture& frame, std::span<const Rect> changed) {
    SDL_Surface* surface = surface_;
    sent_.clear();
    std::uint64_t pixels = 0;
    Lock(surface);
    for (const Rect& part : changed) {
      const Rect cover = scaler_.Covering(part);
      if (cover.w == 0) continue;  // no window pixel samples it
      scaler_.Scale(frame, part, Target(surface, cover), surface->pitch);
      sent_.push_back({place_.x + cover.x, place_.y + cover.y, cover.w, cover.h});
      pixels += static_cast<std::uint64_t>(cover.w) * static_cast<std::uint64_t>(cover.h);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (sent_.empty()) return;
    if (SDL_UpdateWindowSurfaceRects(settings_.window, sent_.data(),
                                     static_cast<int>(sent_.size())) != 0) {
      Fail("cannot show the window's pixels");
    }
    CountSent(1, pixels);
  }

  void ShowAll() {
    if (SDL_UpdateWindowSurface(settings_.window) != 0) Fail("cannot show the window's pixels");
    CountSent(1, static_cast<std::uint64_t>(surfaceW_) * static_cast<std::uint64_t>(surfaceH_));
  }

  static void Lock(SDL_Surface* surface) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      Fail("cannot lock the window's pixels");
    }
  }

  // The window pixel at the top left of cover, a rectangle of the display's place.
  std::uint8_t* Target(SDL_Surface* surface, const Rect& cover) const {
    return static_cast<std::uint8_t*>(surface->pixels) +
           static_cast<std::ptrdiff_t>(place_.y + cover.y) * surface->pitch +
           static_cast<std::ptrdiff_t>(place_.x + cover.x) * surface->format->BytesPerPixel;
  }

  const PresenterSettings settings_;
  FrameScaler scaler_;
  std::vector<SDL_Rect> sent_;      // the window rectangles of one present
  SDL_Surface* surface_ = nullptr;  // the window's pixels the scaler was configured for
  int surfaceW_ = 0;
  int surfaceH_ = 0;
  bool stale_ = true;
  Placement place_{};
  int modeW_ = 0;
  int modeH_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> DirectPresenter(const PresenterSettings& settings) {
  if (!ScalerFormat(SDL_GetWindowPixelFormat(settings.window))) return nullptr;
  // The window's own pixels (shared memory on X11), not SDL's texture stand-in for them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return std::make_unique<Direct>(settings);
}

}  // namespace drivers::sdl
