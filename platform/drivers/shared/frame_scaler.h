// Nearest-pixel scaling and RGB565 conversion of a frame into a window's or texture's pixels,
// shared by the video drivers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/drivers/driver.h"
#include "platform/drivers/shared/rect.h"

namespace drivers {

// Nearest-pixel scaling of an RGB565 frame into a rectangle of a window's pixels, in the window's
// own format: RGB565, or 32 bits with green in the second byte and red and blue in the first and
// third (either way round), the top byte an opaque alpha or unused. Destination pixel (x, y)
// takes the source pixel under its centre, ((2x + 1) * sourceW / (2 * destW), likewise for y), as
// a renderer's nearest filtering does. The source column and row of every destination pixel are
// worked out once by Configure; Scale then makes one pass over the destination pixels it writes
// and allocates nothing. A part of the frame (what changed) can be scaled alone: it lands on the
// destination pixels that sample it, edges included. Called by video drivers (and its test).
class FrameScaler {
 public:
  struct Format {
    int bytesPerPixel;                      // 2 (RGB565) or 4
    std::uint32_t red, green, blue, alpha;  // the channels' bit masks; alpha is set in every pixel
  };
  // Whether Scale can write pixels of this layout.
  static bool Takes(const Format& format);
  // Sizes must be positive and the format one that Takes accepts; throws Fault.
  void Configure(int sourceW, int sourceH, int destW, int destH, const Format& format);
  // Writes the destination pixels whose source lies within frame (a frame smaller than the
  // configured source leaves the rest as they are). target: the destination's top left.
  void Scale(const Picture& frame, std::uint8_t* target, int targetPitchBytes);
  // The destination pixels whose source pixel lies in `source` (a rectangle of source pixels):
  // those a change there must rewrite. Empty where no destination pixel samples it (a frame
  // scaled down skips some of its pixels).
  Rect Covering(const Rect& source) const;
  // Writes the destination pixels of Covering(source) for the part of source within frame.
  // target: the top left pixel of Covering(source).
  void Scale(const Picture& frame, const Rect& source, std::uint8_t* target, int targetPitchBytes);

 private:
  Format format_{};
  int sourceW_ = 0;
  int sourceH_ = 0;
  std::vector<std::int32_t> columns_;  // source column of each destination column
  std::vector<std::int32_t> rows_;     // source row of each destination row
  std::vector<std::uint16_t> wide_;    // one source row in the 4-byte format, as 16-bit halves
};

}  // namespace drivers
