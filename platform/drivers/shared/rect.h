// A rectangle of pixels, as the drivers' shared pieces pass them: what changed in a frame
// (damage.h) and where it lands in a window (frame_scaler.h).
#pragma once

namespace drivers {

// Empty when w or h is 0.
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace drivers
