#include "platform/drivers/sdl/subsystem.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace drivers::sdl {
namespace {

// Xlib's handlers take no context: the run's host and what they found live here.
Host host{};
bool windowLost = false;

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) out += static_cast<unsigned char>(c) < 32 ? '?' : c;
  return out + "\"";
}

// Xlib would print the error and end the process; a window that went away is the one error the
// driver expects, and the next operation that needs the window reports it.
int OnXError(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) windowLost = true;
  return 0;
}

// The connection is gone (the server ended, the client was killed). Xlib would end the process
// with exit(), whose static destructors then speak to the dead connection; the host ends it
// without.
int OnXConnectionLost(Display* display) {
  const std::string why = "the X display " + Quoted(DisplayString(display)) + " is gone";
  if (host.displayLost != nullptr) host.displayLost(why);
  // Without a host to end the run (a test), Xlib must still not go on.
  std::fprintf(stderr, "sdl video: %s\n", why.c_str());
  std::_Exit(2);
}

environment::BadEnvironment NoDisplay(std::string_view why) {
  return environment::BadEnvironment("ORVANE_VIDEO: sdl: no display: " + std::string(why) +
                                     "; set DISPLAY or use ORVANE_VIDEO=headless");
}

}  // namespace

std::string ValueOf(const char* variable) {
  return variable != nullptr ? Quoted(variable) : "unset";
}

void Fail(std::string_view what) {
  const std::string reason = SDL_GetError();
  throw Fault("sdl video: " + std::string(what) + ": " +
              (reason.empty() ? "SDL gives no reason" : reason));
}

VideoSubsystem::VideoSubsystem(const Host& runHost) {
  host = runHost;
  windowLost = false;
  // Ctrl+C and SIGTERM have their default action: the process ends at once, and since the
  // desktop's mode is never changed nothing is left to undo. A shell starts background jobs
  // with SIGINT ignored; the demo still ends on it.
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // The demo keeps showing while another window has the focus.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0", SDL_HINT_OVERRIDE);
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
    // Only a real display will do (left to itself SDL would fall back to drawing off screen),
    // and X first, where the keyboard can be read whichever window has the focus.
    if (x == nullptr && wayland == nullptr)
      throw NoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x == nullptr         ? "wayland"
                                      : wayland == nullptr ? "x11"
                                                           : "x11,wayland");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw NoDisplay(std::string(SDL_GetError()) + " (DISPLAY " + ValueOf(x) + ", WAYLAND_DISPLAY " +
                    ValueOf(wayland) + ")");
  }
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  onX11_ = driver == "x11";
  onWayland_ = driver == "wayland";
  if (onX11_) {
    // Before any window: SDL's own handlers would end the process, or tear it down on a dead
    // connection.
    XSetIOErrorHandler(OnXConnectionLost);
    XSetErrorHandler(OnXError);
  }
}

VideoSubsystem::~VideoSubsystem() {
  // With a window gone from under it SDL would destroy it again as it quits; the process is
  // ending, and the server frees what a closed connection held.
  if (!windowLost) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void VideoSubsystem::KeepWatching() {
  if (onX11_) XSetErrorHandler(OnXError);
}

bool VideoSubsystem::WindowLost() {
  return windowLost;
}

}  // namespace drivers::sdl
