// The SDL driver's keyboards: the X server's key map (every key, whichever window has the focus)
// and SDL's key state (only while the form's window has the focus), both as set-1 scan codes.
#pragma once

#include <memory>

#include "platform/drivers/registry.h"

namespace drivers::sdl {

// Opens its own connection to the X display. Throws environment::BadEnvironment when it cannot.
// A connection that breaks later goes to the host's displayLost.
std::unique_ptr<Keyboard> XKeyboard(const Host& host);
std::unique_ptr<Keyboard> SdlKeyboard();

}  // namespace drivers::sdl
