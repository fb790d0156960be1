// The SDL driver: the form's window is an SDL window, the display is scaled into it with its
// shape kept (black bars), and the keyboard is the system's own, read by physical key as set-1
// scan codes. The desktop's own mode is never changed: exclusive full screen is a window that
// covers the desktop. Built as a module (liborvane_driver_sdl.so) so that SDL2 and its libraries
// load only when ORVANE_VIDEO=sdl asks for them; the module exports `Open` as
// drivers::kModuleEntry.
//
// The driver's files, by concern: subsystem (SDL's start, signals, the window system's errors and
// its loss), video (the window and its modes), texture_presenter and direct_presenter (the two
// ways a frame reaches the window), window_manager (what the X window manager does for full
// screen), x_keyboard and sdl_keyboard.
// Called by: the registry (Open, through the module); OpenVideo and OpenKeyboard also by the
// driver's tests and benchmarks.
// The platform's own keys, taken from the window's key events while it has the focus (the program
// still sees them): Alt+Enter switches between full screen and a window, F12 writes the display
// as a picture in the user's pictures folder.
// Guarantees: SDL installs no signal handlers, so Ctrl+C and SIGTERM end the process at once;
// with no display OpenVideo throws environment::BadEnvironment before any window exists; every
// other fault is a drivers::Fault; a lost connection to the window system goes to the host's
// displayLost, and a window destroyed from outside makes the next operation that needs it fail.
#pragma once

#include <memory>

#include "platform/drivers/registry.h"

namespace drivers::sdl {

// Starts SDL's video for a run of this kind.
std::unique_ptr<Video> OpenVideo(const VideoUse& use);
// The system keyboard of the display that `video` (made by OpenVideo) runs on. On X11 it reads
// every key also while another window has the focus; elsewhere only while the form's window has
// it.
std::unique_ptr<Keyboard> OpenKeyboard(Video& video);
// Both: the driver's entry in the registry.
Opened Open(const VideoUse& use);

}  // namespace drivers::sdl
