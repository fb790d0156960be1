/*
 * Builds the SDL driver's pair: a video driver first, then a keyboard chosen by the window system
 * it started on, which is the X server's key map on X11 and SDL's key state elsewhere.
 */
#include "platform/drivers/sdl/keyboards.h"
#include "platform/drivers/sdl/sdl.h"
#include "platform/drivers/sdl/video.h"

namespace drivers::sdl {

std::unique_ptr<Video> OpenVideo(const VideoUse& use) {
  return std::make_unique<SdlVideo>(use);
}

std::unique_ptr<Keyboard> OpenKeyboard(Video& video) {
  // Only an SdlVideo can say whether it runs on X11; any other Video throws a Fault.
  const auto* sdlVideo = dynamic_cast<const SdlVideo*>(&video);
  if (sdlVideo == nullptr) throw Fault("sdl keyboard: needs the sdl video driver");
  if (sdlVideo->onX11()) return XKeyboard(sdlVideo->host());
  return SdlKeyboard();
}

Opened Open(const VideoUse& use) {
  Opened opened{OpenVideo(use), nullptr};
  opened.keyboard = OpenKeyboard(*opened.video);
  return opened;
}

}  // namespace drivers::sdl

// The door the registry's module loader finds.
extern "C" const drivers::OpenFunction orvane_driver_open = &drivers::sdl::Open;
