/*
 * Holds the display's picture: cleared to black on resize, then overwritten by each presented
 * frame when keeping is on.
 */
#include "platform/drivers/shared/shown_frame.h"

#include <algorithm>
#include <cstddef>

namespace drivers {

void ShownFrame::Clear(std::int32_t width, std::int32_t height) {
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

void ShownFrame::Keep(const Picture& frame) {
  if (!keep_) return;
  // Copies are clipped to both sizes; pixels outside a smaller frame keep their earlier values.
  const std::int32_t columns = std::min(width_, frame.width);
  for (std::int32_t y = 0; y < height_ && y < frame.height; ++y) {
    std::copy_n(frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch, columns,
                pixels_.data() + static_cast<std::ptrdiff_t>(y) * width_);
  }
}

}  // namespace drivers
