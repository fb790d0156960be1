// How frames reach the SDL window. Two ways: through a streaming texture that the renderer scales
// (where it draws in hardware), or straight into the window's own pixels (where the renderer would
// draw with the processor anyway: one pass instead of a copy and a generic scale). The video
// driver picks one when it makes the window and speaks to it through this face.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/drivers/driver.h"
#include "platform/environment/environment.h"

namespace drivers::sdl {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // The largest display side it can show.
  virtual int MaxSide() const = 0;
  // A new display size; the display shows `black` (that size) until the next frame.
  virtual void SetMode(const Picture& black) = 0;
  // Draws a frame of the display's size, placed in the window, and shows it.
  virtual void Present(const Picture& frame) = 0;
  // Draws the window again: the last frame placed on black, or the background before there is a
  // display.
  virtual void Redraw() = 0;
  // The window's size or layout changed: the next drawing starts afresh.
  virtual void WindowChanged() = 0;
  // Whether presents wait for the display's refresh by themselves.
  virtual bool vsync() const = 0;
  virtual void StopVsync() = 0;
};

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
