// Another application's window for the real-window tests: a plain 200x150 X window named by the
// first argument, shown until the process is ended. Xt programs (xclock, xmessage) end on the X
// error some tiling window managers provoke by giving a new window no size; this one does not.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "other";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "other_window: cannot open the display\n");
    return 1;
  }
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 150,
                                            0, 0, WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, window, name);
  XClassHint hint{const_cast<char*>(name), const_cast<char*>("OrvaneTestOther")};
  XSetClassHint(display, window, &hint);
  XMapRaised(display, window);
  XFlush(display);
  // Nothing to handle: the window manager and the test do everything to it.
  for (XEvent event;;) XNextEvent(display, &event);
}
