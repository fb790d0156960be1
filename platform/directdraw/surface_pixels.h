// For the platform and its tests: a surface's pixels, row by row, width() to a row.
#pragma once

#include <cstdint>

#include "platform/directdraw/directdraw.h"

namespace directdraw {

// The surface's RGB565 pixels, rows top to bottom, as many to a row as the surface is wide.
std::uint16_t* Pixels(DirectDrawSurface7& surface);

}  // namespace directdraw
