#include "platform/drivers/sdl/video.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>

#include "platform/drivers/sdl/window_manager.h"
#include "platform/drivers/shared/png.h"

namespace drivers::sdl {
namespace {

constexpr const char* kReportTitle = "Orvane Demo";
constexpr int kRefreshWhenUnknown = 60;  // Hz
// The benchmarks build this module a second time with ORVANE_PRESENT_WHOLE_FRAMES: every frame
// goes to the presenter whole and no copy is kept, as before the driver looked for damage
// (bench/screen_cost.sh sets the two side by side). The programs' own module never does.
#ifdef ORVANE_PRESENT_WHOLE_FRAMES
constexpr bool kWholeFrames = true;
#else
constexpr bool kWholeFrames = false;
#endif
// Full screen is asked for again at most this often: a window manager that keeps dropping it is
// not answered at the rate of its events.
constexpr std::chrono::milliseconds kAskAgainAfter{250};

// The user's pictures folder: XDG_PICTURES_DIR, else ~/Pictures where it exists, else the current
// folder.
std::filesystem::path PicturesFolder() {
  if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures != nullptr && *pictures) {
    return pictures;
  }
  std::error_code error;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    const std::filesystem::path folder = std::filesystem::path(home) / "Pictures";
    if (std::filesystem::is_directory(folder, error)) return folder;
  }
  // Named in full: the message says where the picture went.
  return std::filesystem::current_path(error);
}

// orvane-YYYYMMDD-HHMMSS.png in the pictures folder, by local time; a second snap within the same
// second gets -2, -3, ... rather than replacing the first.
std::filesystem::path SnapFile() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "orvane-%Y%m%d-%H%M%S", &local);
  const std::filesystem::path folder = PicturesFolder();
  std::filesystem::path file = folder / (std::string(stamp) + ".png");
  std::error_code error;
  for (int n = 2; std::filesystem::exists(file, error); ++n) {
    file = folder / (std::string(stamp) + "-" + std::to_string(n) + ".png");
  }
  return file;
}

// F12: the frame the display shows, as PNG; a snap that cannot be written is said and the run
// goes on.
void WriteSnap(const Picture& frame) {
  const std::filesystem::path file = SnapFile();
  try {
    WritePng(file, frame.pixels, frame.width, frame.height, frame.pitch);
    std::fprintf(stderr, "%s: F12: wrote %s\n", program_invocation_short_name, file.c_str());
  } catch (const PngError& e) {
    std::fprintf(stderr, "%s: F12: %s\n", program_invocation_short_name, e.what());
  }
}

}  // namespace

SdlVideo::SdlVideo(const VideoUse& use)
    : subsystem_(use.host), use_(use), shown_(use.keepShown), windowed_(use.windowed) {}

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
  border_ = settings.border;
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
  // Read after the renderer is made: SDL makes the X window anew for an OpenGL renderer.
  if (subsystem_.onX11()) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window_.get(), &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) {
      Fail("cannot reach the X display of the window");
    }
    x11_ = {wm.info.x11.display, wm.info.x11.window};
    // What the window manager does to the window's state arrives as X events (HandleMessages).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
  if (shown_.width() == 0) shown_.Clear(designW_, designH_);
  return static_cast<std::int32_t>(SDL_GetWindowID(window_.get()));
}

void SdlVideo::ShowWindow() {
  RequireWindow("show the window");
  // A display with no frame on it yet would first show black: the window waits for its first
  // frame (the next Present), or for the next HandleMessages should no frame come first.
  showPending_ = modeW_ > 0 && !damage_.HasLast();
  if (!showPending_) ShowNow();
}

void SdlVideo::ShowNow() {
  showPending_ = false;
  SDL_ShowWindow(window_.get());
  presenter_->Redraw(Last());
  CheckWindow("show the window");
}

void SdlVideo::HandleMessages() {
  bool redraw = false;
  SDL_Event event;
  // A request to close the window is dropped with the rest: the program ends by its own keys.
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_SYSWMEVENT) {
      const SDL_SysWMmsg* message = event.syswm.msg;
      if (x11_.display != nullptr && message != nullptr && message->subsystem == SDL_SYSWM_X11 &&
          IsStateChange(message->msg.x11.event, x11_.display, x11_.window)) {
        watchState_ = true;
      }
      continue;
    }
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
      PlatformKey(event.key.keysym);
      continue;
    }
    if (event.type != SDL_WINDOWEVENT) continue;
    switch (event.window.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        presenter_->WindowChanged();
        redraw = true;
        watchState_ = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_RESTORED:
        // What the window showed is gone: it gets the whole last frame again.
        redraw = true;
        break;
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        watchState_ = true;
        if (pendingBorder_) SetBordered(*pendingBorder_);
        break;
      default:
        break;
    }
  }
  if (!window_) return;
  if (showPending_) {
    ShowNow();
  } else if (redraw) {
    presenter_->Redraw(Last());
  }
  if (watchState_) KeepFullScreen();
  CheckWindow("handle the window's messages");
}

// The platform's own keys, read from the window's key events (so only while it has the focus, and
// however short the press): Alt+Enter switches between full screen and a window, F12 writes the
// next frame presented as a picture. The program sees them among the others.
void SdlVideo::PlatformKey(const SDL_Keysym& key) {
  if (key.scancode == SDL_SCANCODE_F12) {
    snapAsked_ = true;
  } else if ((key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
             (key.mod & KMOD_ALT) != 0 && exclusive_ && !restored_) {
    windowed_ = !windowed_;
    Arrange();
  }
}

// Some window managers drop full screen on their own: i3 does when another window takes the focus,
// leaving the window at its design size; a person may toggle it with the manager's own key. While
// the program holds the exclusive level the driver asks again, once the window has the focus:
// asking while another window has it would take the focus from that window.
void SdlVideo::KeepFullScreen() {
  if (layout_ != Layout::FullScreen || !managerFullScreen_ ||
      (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_INPUT_FOCUS) == 0) {
    watchState_ = false;  // focus coming back, or full screen arranged again, sets it
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - askedAt_ < kAskAgainAfter) return;  // still watching: looked at again later
  watchState_ = false;
  if (IsFullScreen(x11_.display, x11_.window)) return;
  AskFullScreen(x11_.display, x11_.window);
  askedAt_ = now;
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
  damage_.Reset(width, height);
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
  const Rect whole{0, 0, part.width, part.height};
  const std::span<const Rect> changed =
      kWholeFrames ? std::span<const Rect>(&whole, 1) : damage_.Find(part);
  try {
    presenter_->Present(part, changed);
  } catch (...) {
    // What the screen shows is no longer known: the next frame goes whole.
    damage_.Invalidate();
    throw;
  }
  if (showPending_) ShowNow();
  CheckWindow("present");
  shown_.Keep(part);
  // What the display shows from now on: written at once, without keeping a copy of every frame.
  if (snapAsked_) {
    snapAsked_ = false;
    WriteSnap(part);
  }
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

// Puts the window where the state asks: exclusive (and not restored) covers the desktop, or while
// windowed is a decorated window that shows the display at 1:1 (ORVANE_SCALE=integer: the
// largest whole multiple the desktop has room for); otherwise the window as designed.
void SdlVideo::Arrange() {
  Layout wanted = Layout::Design;
  if (exclusive_ && !restored_) {
    if (!windowed_) {
      wanted = Layout::FullScreen;
    } else if (modeW_ > 0) {
      wanted = Layout::ModeWindow;
    }
  }
  SDL_Window* window = window_.get();
  const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
  int width = designW_;
  int height = designH_;
  if (wanted == Layout::ModeWindow) {
    SDL_Rect usable{};
    int multiple = 1;
    if (use_.scale == environment::Scale::Integer &&
        SDL_GetDisplayUsableBounds(display, &usable) == 0) {
      multiple = std::max(1, std::min(usable.w / modeW_, usable.h / modeH_));
    }
    width = modeW_ * multiple;
    height = modeH_ * multiple;
  }
  if (layout_ == wanted &&
      (wanted != Layout::ModeWindow || (placedW_ == width && placedH_ == height))) {
    return;
  }

  if (wanted == Layout::FullScreen) {
    managerFullScreen_ = x11_.display != nullptr && WindowManagerDoesFullScreen(x11_.display);
    if (x11_.display != nullptr && !managerFullScreen_) {
      // No window manager to do it: a borderless window over the whole display is full screen.
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(display, &bounds) != 0) Fail("cannot read the display's bounds");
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
    // A window of its own has the manager's frame: a title to move it by, an edge that shows.
    SetBordered(wanted == Layout::ModeWindow || border_);
    placedW_ = width;
    placedH_ = height;
    SDL_SetWindowSize(window, placedW_, placedH_);
    SDL_SetWindowPosition(window, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                          static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
  }
  layout_ = wanted;
  watchState_ = wanted == Layout::FullScreen;
  presenter_->WindowChanged();
  presenter_->Redraw(Last());
  CheckWindow("arrange the window");
}

Picture SdlVideo::Last() const {
  return damage_.HasLast() ? damage_.last() : Picture{nullptr, 0, 0, 0};
}

// SDL on X11 waits for a shown window to be mapped again after its frame changes, and would wait
// for ever on one the manager keeps unmapped (minimised, on another workspace). Such a window
// gets its frame once it is shown (HandleMessages).
void SdlVideo::SetBordered(bool bordered) {
  SDL_Window* window = window_.get();
  const bool has = (SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) == 0;
  pendingBorder_.reset();
  if (has == bordered) return;
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) == 0 && x11_.display != nullptr &&
      !IsShown(x11_.display, x11_.window)) {
    pendingBorder_ = bordered;
    return;
  }
  SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
}

}  // namespace drivers::sdl
