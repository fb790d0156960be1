// What a display shows now, for Video::Shown: a copy of the last frame presented, or black at the
// display's size. Only a key script's snaps look at it, so a driver keeps copies only when asked
// to (keep); otherwise a present copies nothing and the picture stays black.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/drivers/driver.h"

namespace drivers {

class ShownFrame {
 public:
  explicit ShownFrame(bool keep) : keep_(keep) {}
  // A new display size: black.
  void Clear(std::int32_t width, std::int32_t height);
  // A frame was presented: keeps the part of it that lies within the display.
  void Keep(const Picture& frame);
  Picture picture() const { return {pixels_.data(), width_, height_, width_}; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }

 private:
  const bool keep_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint16_t> pixels_;
};

}  // namespace drivers
