// The SDL video driver: the form's window, its layouts (as designed, a window of the mode's size,
// full screen) and the display's modes; frames go through a Presenter.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/drivers/registry.h"
#include "platform/drivers/sdl/presenter.h"
#include "platform/drivers/sdl/subsystem.h"
#include "platform/drivers/shared/damage.h"
#include "platform/drivers/shared/pacer.h"
#include "platform/drivers/shared/shown_frame.h"

struct _XDisplay;

namespace drivers::sdl {

class SdlVideo final : public Video {
 public:
  explicit SdlVideo(const VideoUse& use);
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo() override;

  bool onX11() const { return subsystem_.onX11(); }
  const Host& host() const { return use_.host; }

  std::int32_t CreateWindow(const WindowSettings& settings) override;
  void ShowWindow() override;
  void HandleMessages() override;
  void SetExclusive(bool exclusive) override;
  bool CanSetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) override;
  void SetMode(std::int32_t width, std::int32_t height) override;
  void RestoreMode() override;
  void Present(const Picture& frame, bool wait) override;
  Picture Shown() override { return shown_.picture(); }
  void ShowReport(std::string_view text) override;

 private:
  enum class Layout { Design, ModeWindow, FullScreen };

  SDL_Window* RequireWindow(const char* operation);
  // A window destroyed from outside fails the operation that met it.
  void CheckWindow(const char* operation);
  void Arrange();
  void SetBordered(bool bordered);
  void PlatformKey(const SDL_Keysym& key);
  // Full screen that a window manager dropped is asked for again (see HandleMessages).
  void KeepFullScreen();
  void ShowNow();
  // The last frame presented since the display got its size; empty before the first.
  Picture Last() const;
  Pacer::Clock::duration RefreshPeriod() const;

  // Declared first: SDL's video starts before the rest and ends after the window is gone.
  VideoSubsystem subsystem_;
  const VideoUse use_;
  struct WindowDelete {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  };
  std::unique_ptr<SDL_Window, WindowDelete> window_;
  std::unique_ptr<Presenter> presenter_;  // declared after the window: it goes first
  Pacer pacer_;
  Damage damage_;  // what of each frame the presenter must send
  ShownFrame shown_;

  std::int32_t designW_ = 0;
  std::int32_t designH_ = 0;
  bool border_ = false;                // the design's
  bool windowed_;                      // exclusive full screen is a window of its own instead
  std::optional<bool> pendingBorder_;  // the frame a window not mapped now gets once shown
  bool snapAsked_ = false;             // F12: the next frame presented is written
  std::int32_t modeW_ = 0;
  std::int32_t modeH_ = 0;
  bool showPending_ = false;  // shown, but waiting for the display's first frame
  bool exclusive_ = false;
  bool restored_ = false;
  Layout layout_ = Layout::Design;
  std::int32_t placedW_ = 0;
  std::int32_t placedH_ = 0;

  // On X11: the window's own display connection and window (SDL's), and what full screen is.
  struct X11Window {
    _XDisplay* display = nullptr;
    unsigned long window = 0;
  };
  X11Window x11_;
  bool managerFullScreen_ = false;  // an X window manager does full screen, as a state
  bool watchState_ = false;         // the window's state may have changed: look at it
  std::chrono::steady_clock::time_point askedAt_{};
};

}  // namespace drivers::sdl
