/*
 * Reads and asks for the full-screen state of X windows through EWMH properties on the root window
 * and on the window itself. Every read goes through PropertyItems, which yields items only for a
 * property of the expected type and 32-bit format. WindowManagerDoesFullScreen ignores X errors
 * while it follows the manager's check window, which may name a window that no longer exists.
 */
#include "platform/drivers/sdl/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace drivers::sdl {
namespace {

// Returning 0 drops the error; this handler is installed only around the check-window reads.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// The 32-bit items (at most `most`) of a property of `window` of the given type; none when the
// property is missing or of another type, and, while X errors are ignored, when the window is gone.
std::vector<unsigned long> PropertyItems(Display* display, Window window, Atom property, Atom type,
                                         long most) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  // A property of another type or format yields no items, so callers see it as missing.
  if (XGetWindowProperty(display, window, property, 0, most, False, type, &actualType, &format,
                         &count, &after, &data) == Success &&
      actualType == type && format == 32) {
    // Xlib hands 32-bit items over as longs.
    const auto* first = reinterpret_cast<const unsigned long*>(data);
    // count is the number of items returned, not bytes.
    items.assign(first, first + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// The window a property of `window` names, or None.
Window WindowProperty(Display* display, Window window, Atom property) {
  const std::vector<unsigned long> items = PropertyItems(display, window, property, XA_WINDOW, 1);
  return items.size() == 1 ? items[0] : None;
}

}  // namespace

bool WindowManagerDoesFullScreen(Display* display) {
  const Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // Syncing first sends earlier errors to the previous handler; syncing again below delivers these
  // requests' errors to the ignoring handler before it is removed.
  XSync(display, False);
  const auto previous = XSetErrorHandler(IgnoreXError);
  const Window manager = WindowProperty(display, root, check);
  // A live manager's check window names itself, so a property left behind by a manager that exited
  // fails here.
  const bool alive = manager != None && WindowProperty(display, manager, check) == manager;
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!alive) return false;

  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  // At most 4096 supported atoms are read; a full-screen atom beyond them is not seen.
  const std::vector<unsigned long> atoms = PropertyItems(display, root, supported, XA_ATOM, 4096);
  return std::find(atoms.begin(), atoms.end(), fullScreen) != atoms.end();
}

bool IsFullScreen(Display* display, Window window) {
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  const std::vector<unsigned long> atoms = PropertyItems(display, window, state, XA_ATOM, 64);
  return std::find(atoms.begin(), atoms.end(), fullScreen) != atoms.end();
}

void AskFullScreen(Display* display, Window window) {
  constexpr long kAdd = 1;          // _NET_WM_STATE_ADD
  constexpr long kApplication = 1;  // the request comes from the window's own application
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = kAdd;
  request.xclient.data.l[1] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  // data.l[2] stays zero: no second state changes with this one.
  request.xclient.data.l[3] = kApplication;
  // Sent to the root with the substructure masks so the window manager, not the window, receives
  // it; XFlush sends it now, since no reply is awaited.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
}

bool IsShown(Display* display, Window window) {
  // XGetWindowAttributes returns 0 when it fails, so a missing window counts as not shown.
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

bool IsStateChange(const XEvent& event, Display* display, Window window) {
  return event.type == PropertyNotify && event.xproperty.window == window &&
         event.xproperty.atom == XInternAtom(display, "_NET_WM_STATE", False);
}

}  // namespace drivers::sdl
