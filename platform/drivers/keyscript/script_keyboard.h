// The key-script keyboard, over any video driver: each poll reads the script (keyscript.h), and
// its snaps write what that driver's display shows now.
// Called by: the registry, when ORVANE_KEYS names a script.
#pragma once

#include <memory>
#include <string>

#include "platform/drivers/driver.h"
#include "platform/drivers/keyscript/keyscript.h"

namespace drivers::keyscript {

// Reads and parses a key script. Throws environment::BadEnvironment naming ORVANE_KEYS, the file
// and, for a line that does not parse, the line.
keyscript::KeyScript Read(const std::string& path);

// A snap that cannot be written is said once on standard error; the script goes on, later snaps
// are still written, and Finish returns false.
std::unique_ptr<Keyboard> Open(keyscript::KeyScript script, Video& video);

}  // namespace drivers::keyscript
