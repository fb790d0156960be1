// What the X window manager does for full screen (EWMH): whether it does it at all, read from the
// root window's properties, and the full-screen state of one window, read and asked for.
#pragma once

struct _XDisplay;
union _XEvent;

namespace drivers::sdl {

// Whether a running window manager makes windows full screen on request. Without one (a bare X
// server, Xvfb) the driver covers the desktop by placing the window itself.
bool WindowManagerDoesFullScreen(_XDisplay* display);

// Whether the window manager shows `window` full screen now (its _NET_WM_STATE says so).
bool IsFullScreen(_XDisplay* display, unsigned long window);
// Asks the window manager to show `window` full screen, as the application that owns it.
void AskFullScreen(_XDisplay* display, unsigned long window);
// Whether `window` is mapped and shown now (not minimised, not on another workspace).
bool IsShown(_XDisplay* display, unsigned long window);
// Whether `event` says that the window manager changed the state of `window`.
bool IsStateChange(const _XEvent& event, _XDisplay* display, unsigned long window);

}  // namespace drivers::sdl
