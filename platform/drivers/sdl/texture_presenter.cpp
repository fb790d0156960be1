#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "platform/drivers/sdl/presenter.h"
#include "platform/drivers/sdl/subsystem.h"
#include "platform/drivers/shared/frame_scaler.h"
#include "platform/drivers/shared/layout.h"

namespace drivers::sdl {
namespace {

struct SdlDelete {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

// The renderer's streaming texture holds the display; the renderer scales it into the window.
// The texture keeps the last frame between presents, so only the rectangles that changed are
// uploaded; an unchanged frame is neither uploaded nor drawn.
class Textured final : public Presenter {
 public:
  Textured(const PresenterSettings& settings, SDL_Renderer* renderer)
      : settings_(settings), renderer_(renderer) {
    if (SDL_GetRendererInfo(renderer, &info_) != 0) Fail("cannot read the renderer");
    vsync_ = (info_.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }

  int MaxSide() const override {
    // 0: the renderer sets no limit of its own.
    const int w = info_.max_texture_width > 0 ? info_.max_texture_width : 16384;
    const int h = info_.max_texture_height > 0 ? info_.max_texture_height : 16384;
    return std::min(w, h);
  }

  void SetMode(const Picture& black) override {
    const Uint32 format = TextureFormat();
    std::unique_ptr<SDL_Texture, SdlDelete> texture(SDL_CreateTexture(
        renderer_.get(), format, SDL_TEXTUREACCESS_STREAMING, black.width, black.height));
    if (!texture) Fail("cannot create the display texture");
    // Nearest filtering, set on the texture itself so that no SDL_RENDER_SCALE_QUALITY in the
    // environment can blur the pixels.
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
    const bool converting = format != SDL_PIXELFORMAT_RGB565;
    if (converting) {
      // The 32-bit formats TextureFormat picks are ones the scaler writes.
      FrameScaler::Format layout{4, 0, 0, 0, 0};
      int bits = 0;
      SDL_PixelFormatEnumToMasks(format, &bits, &layout.red, &layout.green, &layout.blue,
                                 &layout.alpha);
      scaler_.Configure(black.width, black.height, black.width, black.height, layout);
    }
    texture_ = std::move(texture);
    converting_ = converting;
    modeW_ = black.width;
    modeH_ = black.height;
    Upload(black, {0, 0, black.width, black.height});
  }

  void Present(const Picture& frame, std::span<const Rect> changed) override {
    if (changed.empty()) return;
    for (const Rect& part : changed) Upload(frame, part);
    Redraw(frame);
  }

  // The texture holds the last frame.
  void Redraw(const Picture&) override {
    SDL_Renderer* renderer = renderer_.get();
    if (texture_) {
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      int outW = 0;
      int outH = 0;
      if (SDL_GetRendererOutputSize(renderer, &outW, &outH) != 0) {
        Fail("cannot read the window size");
      }
      if (outW > 0 && outH > 0) {
        const Placement place = Place(outW, outH, modeW_, modeH_, settings_.scale);
        const SDL_Rect rect{place.x, place.y, place.w, place.h};
        if (SDL_RenderCopy(renderer, texture_.get(), nullptr, &rect) != 0) {
          Fail("cannot draw the display");
        }
      }
    } else {
      const std::uint32_t colour = settings_.background;
      SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(colour >> 16),
                             static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour), 255);
      SDL_RenderClear(renderer);
    }
    SDL_RenderPresent(renderer);
    CountSent(1, 0);
  }

  void WindowChanged() override {}
  bool vsync() const override { return vsync_; }
  void StopVsync() override {
    SDL_RenderSetVSync(renderer_.get(), 0);
    vsync_ = false;
  }

 private:
  // RGB565 where the renderer takes it; else a 32-bit format the frame is converted into.
  Uint32 TextureFormat() const {
    const Uint32* formats = info_.texture_formats;
    const Uint32* end = formats + info_.num_texture_formats;
    for (Uint32 wanted :
         {SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888}) {
      if (std::find(formats, end, wanted) != end) return wanted;
    }
    throw Fault(std::string("sdl video: the renderer ") + info_.name +
                " takes none of RGB565, ARGB8888, RGB888");
  }

  // Uploads one rectangle of frame into the same place of the texture.
  void Upload(const Picture& frame, const Rect& part) {
    if (part.w <= 0 || part.h <= 0) return;
    const SDL_Rect area{part.x, part.y, part.w, part.h};
    if (!converting_) {
      if (SDL_UpdateTexture(
              texture_.get(), &area,
              frame.pixels + static_cast<std::ptrdiff_t>(part.y) * frame.pitch + part.x,
              frame.pitch * static_cast<int>(sizeof(std::uint16_t))) != 0) {
        Fail("cannot upload the frame");
      }
    } else {
      void* target = nullptr;
      int targetPitch = 0;
      if (SDL_LockTexture(texture_.get(), &area, &target, &targetPitch) != 0) {
        Fail("cannot lock the display texture");
      }
      // Scaled one to one: the part covers its own place, the locked pixels' top left.
      scaler_.Scale(frame, part, static_cast<std::uint8_t*>(target), targetPitch);
      SDL_UnlockTexture(texture_.get());
    }
    CountSent(0, static_cast<std::uint64_t>(part.w) * static_cast<std::uint64_t>(part.h));
  }

  const PresenterSettings settings_;
  std::unique_ptr<SDL_Renderer, SdlDelete> renderer_;
  std::unique_ptr<SDL_Texture, SdlDelete> texture_;
  SDL_RendererInfo info_{};
  bool vsync_ = false;
  bool converting_ = false;
  FrameScaler scaler_;
  int modeW_ = 0;
  int modeH_ = 0;
};

// The presenters' count of what went to the screen.
Sent sent;

}  // namespace

Sent SentToScreen() {
  return sent;
}

void CountSent(std::uint64_t updates, std::uint64_t pixels) {
  sent.updates += updates;
  sent.pixels += pixels;
}

std::unique_ptr<Presenter> TexturePresenter(const PresenterSettings& settings,
                                            SDL_Renderer* renderer) {
  return std::make_unique<Textured>(settings, renderer);
}

bool DrawsOnProcessor(const SDL_RendererInfo& info) {
  const std::string_view name = info.name;
  if (name == "software") return true;
  if (!name.starts_with("opengl")) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* text = getString != nullptr ? getString(kGlRenderer) : nullptr;
  if (text == nullptr) return false;
  const std::string_view renderer = reinterpret_cast<const char*>(text);
  for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (renderer.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace drivers::sdl
