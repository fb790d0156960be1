// How frames reach the SDL window. Two ways: through a streaming texture that the renderer scales
// (where it draws in hardware), or straight into the window's own pixels (where the renderer would
// draw with the processor anyway: one pass instead of a copy and a generic scale). The video
// driver picks one when it makes the window and speaks to it through this face.
//
// Either way only what changed goes to the screen: the video driver compares each frame with the
// last one (shared/damage.h) and the presenter uploads, or scales and sends, just the rectangles
// that differ; an unchanged frame sends nothing. A new window size, a new layout or an expose
// sends the whole last frame once.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>

#include "platform/drivers/driver.h"
#include "platform/drivers/shared/rect.h"
#include "platform/environment/environment.h"

namespace drivers::sdl {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // The largest display side it can show.
  virtual int MaxSide() const = 0;
  // A new display size; the display shows `black` (that size) until the next frame.
  virtual void SetMode(const Picture& black) = 0;
  // Shows a frame of the display's size, placed in the window. changed: the rectangles where it
  // differs from the last frame presented (the whole frame after SetMode or a failed present);
  // only those are sent, nothing when there are none.
  virtual void Present(const Picture& frame, std::span<const Rect> changed) = 0;
  // Draws the whole window again: last (the last frame presented, empty before the first) placed
  // on black, or the background before there is a display.
  virtual void Redraw(const Picture& last) = 0;
  // The window's size or layout changed: the next drawing starts afresh.
  virtual void WindowChanged() = 0;
  // Whether presents wait for the display's refresh by themselves.
  virtual bool vsync() const = 0;
  virtual void StopVsync() = 0;
};

// What the presenters of this process have sent towards the screen: window updates (pixels sent
// to the window, or the renderer's picture shown) and the pixels written for them (window pixels,
// or texture pixels uploaded). Tests read it to see that an unchanged frame sends nothing.
struct Sent {
  std::uint64_t updates = 0;
  std::uint64_t pixels = 0;
};
Sent SentToScreen();
void CountSent(std::uint64_t updates, std::uint64_t pixels);

struct PresenterSettings {
  SDL_Window* window;
  std::uint32_t background;  // 0xRRGGBB, before there is a display
  environment::Scale scale;
};

// The texture way, with the renderer already made for the window.
std::unique_ptr<Presenter> TexturePresenter(const PresenterSettings& settings,
                                            SDL_Renderer* renderer);
// The window's own pixels, where SDL offers them in a format the scaler writes; else nothing.
std::unique_ptr<Presenter> DirectPresenter(const PresenterSettings& settings);

// Whether the renderer draws with the processor: SDL's software renderer, or OpenGL on a software
// rasteriser (Mesa's llvmpipe and softpipe, the classic swrast). Its OpenGL context must be
// current (it is right after the renderer is made).
bool DrawsOnProcessor(const SDL_RendererInfo& info);

}  // namespace drivers::sdl
