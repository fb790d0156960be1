// The browser driver: the page is the display. The form's window is the canvas with id
// "display", whose own pixels are the frame shown (RGB565 widened as in snaps); the keyboard is
// the page's key events by physical position (KeyboardEvent.code). A waited present returns at
// the browser's next animation frame and every present lets the browser run, so the tab never
// freezes and a hidden tab pauses the loop. page.js is the page's half: the key state, the
// canvas's place on the page, a key script fetched before the program starts, the snaps and the
// end of the run.
// Called by: the registry, in the browser build only.
#pragma once

#include "platform/drivers/registry.h"

namespace drivers::web {

Opened Open(const VideoUse& use);

}  // namespace drivers::web
