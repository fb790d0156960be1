#include <optional>
#include <string>

#include "platform/drivers/sdl/presenter.h"
#include "platform/drivers/sdl/subsystem.h"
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

// Each frame is scaled straight into the window's own pixels (shared memory on X11).
class Direct final : public Presenter {
 public:
  explicit Direct(const PresenterSettings& settings) : settings_(settings) {}

  int MaxSide() const override { return 16384; }

  void SetMode(const Picture& black) override {
    modeW_ = black.width;
    modeH_ = black.height;
    stale_ = true;
  }

  void Present(const Picture& frame) override { Draw(&frame); }
  void Redraw() override { Draw(nullptr); }
  void WindowChanged() override { stale_ = true; }
  bool vsync() const override { return false; }
  void StopVsync() override {}

 private:
  // Draws into the window's pixels: the frame placed on black (without a frame, what they hold
  // already), or the background before there is a display. Pixels that are new (first use, a new
  // window size) are cleared first; the display's place then stays black until the next frame.
  void Draw(const Picture* frame) {
    SDL_Window* window = settings_.window;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) Fail("cannot reach the window's pixels");
    const bool fresh =
        stale_ || surface != surface_ || surface->w != surfaceW_ || surface->h != surfaceH_;
    if (fresh) {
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
      }
      surface_ = surface;
      surfaceW_ = surface->w;
      surfaceH_ = surface->h;
      stale_ = false;
    }
    const bool drawn = frame != nullptr && place_.w > 0 && place_.h > 0;
    if (drawn) {
      if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        Fail("cannot lock the window's pixels");
      }
      scaler_.Scale(*frame,
                    static_cast<std::uint8_t*>(surface->pixels) +
                        static_cast<std::ptrdiff_t>(place_.y) * surface->pitch +
                        static_cast<std::ptrdiff_t>(place_.x) * surface->format->BytesPerPixel,
                    surface->pitch);
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    }
    const SDL_Rect area{place_.x, place_.y, place_.w, place_.h};
    const int shown = drawn && !fresh ? SDL_UpdateWindowSurfaceRects(window, &area, 1)
                                      : SDL_UpdateWindowSurface(window);
    if (shown != 0) Fail("cannot show the window's pixels");
  }

  const PresenterSettings settings_;
  FrameScaler scaler_;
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
