#include "platform/drivers/sdl/video.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/drivers/sdl/window_manager.h"

namespace drivers::sdl {
namespace {

constexpr const char* kReportTitle = "Orvane Demo";
constexpr int kRefreshWhenUnknown = 60;  // Hz

}  // namespace

SdlVideo::SdlVideo(const VideoUse& use) : subsystem_(use.host), use_(use), shown_(use.keepShown) {}

SdlVideo::~SdlVideo() {
  presenter_.reset();
  // A window destroyed from outside is not destroyed again: the server would answer with an
  // error after SDL has put Xlib's own handler back, which ends the process on the spot.
  if (VideoSubsystem::WindowLost()) static_cast<void>(window_.release());
  window_.reset();
}

std::int32_t SdlVideo::CreateWindow(const WindowSettings& settings) {
  if (window_) throw Fault("sdl video: the window exists already");
  designW_ = settings.width;
  designH_ = settings.height;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!settings.border) flags |= SDL_WINDOW_BORDERLESS;
  if (!settings.inTaskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
  const std::string caption(settings.caption);
  window_.reset(SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 designW_, designH_, flags));
  if (!window_) Fail("cannot create the window");
  subsystem_.KeepWatching();
  SDL_Renderer* renderer = SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) Fail("cannot create a renderer");
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) {
    SDL_DestroyRenderer(renderer);
    Fail("cannot read the renderer");
  }
  const PresenterSettings presenter{window_.get(), settings.background, use_.scale};
  // A renderer that rasterises on the processor would copy each frame into a texture and then
  // scale it generically: writing the window's pixels is one pass instead. Wayland offers no
  // window pixels to write, and SDL_RENDER_DRIVER naming a renderer keeps that renderer.
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool rendererAsked =
      asked != nullptr && *asked != '\0' && std::string_view(asked) != "software";
  if (!rendererAsked && !subsystem_.onWayland() && DrawsOnProcessor(info)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    presenter_ = DirectPresenter(presenter);
    if (!presenter_) {
      renderer = SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC);
      if (renderer == nullptr) Fail("cannot create a renderer");
    }
  }
  if (!presenter_) presenter_ = TexturePresenter(presenter, renderer);
  if (shown_.width() == 0) shown_.Clear(designW_, designH_);
  return static_cast<std::int32_t>(SDL_GetWindowID(window_.get()));
}

void SdlVideo::ShowWindow() {
  RequireWindow("show the window");
  // A display with no frame on it yet would first show black: the window waits for its first
  // frame (the next Present), or for the next HandleMessages should no frame come first.
  showPending_ = modeW_ > 0 && !presenter_->HasFrame();
  if (!showPending_) ShowNow();
}

void SdlVideo::ShowNow() {
  showPending_ = false;
  SDL_ShowWindow(window_.get());
  presenter_->Redraw();
  CheckWindow("show the window");
}

void SdlVideo::HandleMessages() {
  bool redraw = false;
  SDL_Event event;
  // A request to close the window is dropped with the rest: the program ends by its own keys.
  while (SDL_PollEvent(&event) != 0) {
    if (event.type != SDL_WINDOWEVENT) continue;
    if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) presenter_->WindowChanged();
    // What the window showed is gone: it gets the whole last frame again.
    redraw = redraw || event.window.event == SDL_WINDOWEVENT_EXPOSED ||
             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
             event.window.event == SDL_WINDOWEVENT_RESTORED;
  }
  if (showPending_ && window_) {
    ShowNow();
  } else if (redraw && window_) {
    presenter_->Redraw();
  }
  if (window_) CheckWindow("handle the window's messages");
}

void SdlVideo::SetExclusive(bool exclusive) {
  RequireWindow("set the exclusive level");
  exclusive_ = exclusive;
  restored_ = false;
  Arrange();
}

bool SdlVideo::CanSetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) {
  RequireWindow("check a mode");
  const int most = presenter_->MaxSide();
  return bitsPerPixel == 16 && width > 0 && height > 0 && width <= most && height <= most;
}

void SdlVideo::SetMode(std::int32_t width, std::int32_t height) {
  if (!CanSetMode(width, height, 16)) {
    throw Fault("sdl video: cannot show a display of " + std::to_string(width) + " x " +
                std::to_string(height));
  }
  ShownFrame black(true);
  black.Clear(width, height);
  presenter_->SetMode(black.picture());
  modeW_ = width;
  modeH_ = height;
  shown_.Clear(width, height);
  restored_ = false;
  Arrange();
}

void SdlVideo::RestoreMode() {
  RequireWindow("restore the mode");
  restored_ = true;
  Arrange();
}

void SdlVideo::Present(const Picture& frame, bool wait) {
  RequireWindow("present");
  if (modeW_ == 0) throw Fault("sdl video: a present before the display has a mode");
  const Picture part{frame.pixels, std::min(frame.width, modeW_), std::min(frame.height, modeH_),
                     frame.pitch};
  presenter_->Present(part);
  if (showPending_) ShowNow();
  CheckWindow("present");
  shown_.Keep(part);
  if (wait && !pacer_.Wait(RefreshPeriod(), presenter_->vsync()) && presenter_->vsync()) {
    // The renderer's vsync does not pace: the driver's grid does, alone. Should SDL refuse to
    // turn it off, the grid still holds every present to the refresh.
    presenter_->StopVsync();
  }
}

void SdlVideo::ShowReport(std::string_view text) {
  // A scripted run has nobody to click the box away, and a lost window has no screen left.
  if (use_.scripted || VideoSubsystem::WindowLost()) return;
  // A window that covers the desktop would hide the box.
  if (window_) SDL_HideWindow(window_.get());
  const std::string message(text);
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kReportTitle, message.c_str(), nullptr) != 0) {
    std::fprintf(stderr, "sdl video: cannot show the report: %s\n", SDL_GetError());
  }
}

SDL_Window* SdlVideo::RequireWindow(const char* operation) {
  if (!window_)
    throw Fault(std::string("sdl video: cannot ") + operation + " before the window exists");
  CheckWindow(operation);
  return window_.get();
}

void SdlVideo::CheckWindow(const char* operation) {
  if (VideoSubsystem::WindowLost()) {
    throw Fault(std::string("sdl video: cannot ") + operation +
                ": the window was destroyed from outside");
  }
}

Pacer::Clock::duration SdlVideo::RefreshPeriod() const {
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(window_.get());
  int hz = kRefreshWhenUnknown;
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  return std::chrono::duration_cast<Pacer::Clock::duration>(std::chrono::seconds(1)) / hz;
}

// Puts the window where the state asks: exclusive (and not restored) covers the desktop, or with
// ORVANE_WINDOWED is a window of the mode's size; otherwise the window as designed.
void SdlVideo::Arrange() {
  Layout wanted = Layout::Design;
  if (exclusive_ && !restored_) {
    if (!use_.windowed) {
      wanted = Layout::FullScreen;
    } else if (modeW_ > 0) {
      wanted = Layout::ModeWindow;
    }
  }
  if (wanted == Layout::ModeWindow && layout_ == wanted && placedW_ == modeW_ &&
      placedH_ == modeH_) {
    return;
  }
  if (wanted != Layout::ModeWindow && layout_ == wanted) return;

  SDL_Window* window = window_.get();
  if (wanted == Layout::FullScreen) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    const bool x11 = subsystem_.onX11() && SDL_GetWindowWMInfo(window, &wm) == SDL_TRUE &&
                     wm.subsystem == SDL_SYSWM_X11;
    if (subsystem_.onX11() && !x11) Fail("cannot reach the X display of the window");
    if (x11 && !WindowManagerDoesFullScreen(wm.info.x11.display)) {
      // No window manager to do it: a borderless window over the whole display is full screen.
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &bounds) != 0) {
        Fail("cannot read the display's bounds");
      }
      SDL_SetWindowPosition(window, bounds.x, bounds.y);
      SDL_SetWindowSize(window, bounds.w, bounds.h);
      SDL_RaiseWindow(window);
    } else if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      Fail("cannot make the window full screen");
    }
  } else {
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0 &&
        SDL_SetWindowFullscreen(window, 0) != 0) {
      Fail("cannot leave full screen");
    }
    placedW_ = wanted == Layout::ModeWindow ? modeW_ : designW_;
    placedH_ = wanted == Layout::ModeWindow ? modeH_ : designH_;
    SDL_SetWindowSize(window, placedW_, placedH_);
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    SDL_SetWindowPosition(window, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                          static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
  }
  layout_ = wanted;
  presenter_->WindowChanged();
  presenter_->Redraw();
  CheckWindow("arrange the window");
}

}  // namespace drivers::sdl
