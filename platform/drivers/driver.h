// The drivers under the platform services: one video driver (the form's window, the display and
// its presentation) and one keyboard (the immediate state of every key, by set-1 scan code).
//
// `Open` chooses both, once, at start, from the platform environment: the video driver by its
// name in the registry (registry.cpp), the keyboard a key script where ORVANE_KEYS names one, or
// else the video driver's own. Called by: the run time (Open, Close, Abandon, the window), the
// surface service (modes and presentation) and the keyboard service (Poll).
// Guarantees: a driver reports a fault in one way, by throwing Fault, which the service that
// called it turns into the run time's error inside its own traced operation; a driver changes
// nothing it shows when it throws. A bad environment value or key script is refused by Open with
// environment::BadEnvironment before any window exists. After Open every call below is valid
// until Close.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/environment/environment.h"

namespace drivers {

// A driver could not do what it was asked. what() says which driver and why, in one line.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The form's window as designed: created hidden, shown later.
struct WindowSettings {
  std::string_view caption;
  std::int32_t width;  // client area, pixels
  std::int32_t height;
  std::uint32_t background;  // 0xRRGGBB
  bool border;
  bool inTaskbar;
};

// A picture of 16-bit RGB565 pixels; pitch in pixels.
struct Picture {
  const std::uint16_t* pixels;
  std::int32_t width;
  std::int32_t height;
  std::int32_t pitch;
};

class Video {
 public:
  virtual ~Video() = default;

  // Creates the form's window, hidden, and returns its handle (never 0).
  virtual std::int32_t CreateWindow(const WindowSettings& settings) = 0;
  virtual void ShowWindow() = 0;
  // Handles every pending window message and returns.
  virtual void HandleMessages() = 0;

  // Exclusive full screen on the form's window, or back to the window as designed.
  virtual void SetExclusive(bool exclusive) = 0;
  // Whether the display can run at this mode.
  virtual bool CanSetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) = 0;
  virtual void SetMode(std::int32_t width, std::int32_t height) = 0;
  virtual void RestoreMode() = 0;

  // Shows a frame of the current mode's size. With wait, returns at the display's next refresh.
  virtual void Present(const Picture& frame, bool wait) = 0;
  // What the display shows now: the last frame presented, or black at the display's size.
  virtual Picture Shown() = 0;

  // Shows the report of an error that no handler took, where somebody can read it.
  virtual void ShowReport(std::string_view text) = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Fills all 256 bytes: 0x80 for a key that is down now, 0 for the others.
  virtual void Poll(std::array<std::uint8_t, 256>& state) = 0;
  // The process is ending: finish what is left (a key script's last snaps). Returns false when
  // something could not be finished (it was said on standard error).
  virtual bool Finish() = 0;
};

// What the run time lends the drivers.
struct Host {
  // The connection to the window system is gone: ends the process (status 2) without touching
  // the drivers' window system again. Never returns.
  void (*displayLost)(const std::string& why);
};

// Opens the video driver environment.video names and the keyboard. Throws
// environment::BadEnvironment for a bad value or key script, Fault when the driver cannot start.
void Open(const environment::Environment& environment, const Host& host);
// Finishes the keyboard and closes both drivers; safe to call more than once. Returns false when
// the keyboard could not finish everything.
bool Close();
// The window system is gone: finishes the keyboard, but closes nothing that would speak to it.
bool Abandon();
bool Scripted();  // the keyboard is a key script: nobody is at the screen

Video& video();
Keyboard& keyboard();

}  // namespace drivers
