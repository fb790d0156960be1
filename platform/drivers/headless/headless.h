// The headless driver: the display is memory, a flip waits for nothing, the window handle exists
// but no window system is touched, and its own keyboard has no key down, ever. For tests,
// benchmarks and recording.
// Called by: the registry only.
#pragma once

#include "platform/drivers/registry.h"

namespace drivers::headless {

// With use.keepShown the memory display keeps a copy of each frame presented, for Shown();
// without, nobody can look at it and a flip copies nothing.
Opened Open(const VideoUse& use);

}  // namespace drivers::headless
