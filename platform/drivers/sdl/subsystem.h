// SDL's video, started with the hints the driver relies on and watched for the window system's
// errors: a broken connection goes to the host's displayLost at once (nothing more is said to a
// dead server), and an error about a window that is no longer there marks the window lost.
#pragma once

#include <string>
#include <string_view>

#include "platform/drivers/registry.h"

namespace drivers::sdl {

class VideoSubsystem {
 public:
  // Throws environment::BadEnvironment when there is no display to start on.
  explicit VideoSubsystem(const Host& host);
  ~VideoSubsystem();
  VideoSubsystem(const VideoSubsystem&) = delete;
  VideoSubsystem& operator=(const VideoSubsystem&) = delete;

  bool onX11() const { return onX11_; }
  bool onWayland() const { return onWayland_; }
  // After SDL made a window: its own X error handler may have come back in; ours again.
  void KeepWatching();
  // An X request met a window that is gone (destroyed from outside).
  static bool WindowLost();

 private:
  bool onX11_ = false;
  bool onWayland_ = false;
};

// Throws Fault: "sdl video: WHAT: SDL's reason".
[[noreturn]] void Fail(std::string_view what);

// A value as a message shows it: in double quotes, or "unset".
std::string ValueOf(const char* variable);

}  // namespace drivers::sdl
