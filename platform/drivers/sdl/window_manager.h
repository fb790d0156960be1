// What the X window manager does for full screen (EWMH), read from the root window's properties.
#pragma once

struct _XDisplay;

namespace drivers::sdl {

// Whether a running window manager makes windows full screen on request. Without one (a bare X
// server, Xvfb) the driver covers the desktop by placing the window itself.
bool WindowManagerDoesFullScreen(_XDisplay* display);

}  // namespace drivers::sdl
