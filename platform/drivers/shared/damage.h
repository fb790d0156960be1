// Which parts of a frame differ from the frame presented before it, so that a video driver sends
// the screen only those. Shared by every video driver.
//
// The finder keeps a copy of the last frame it was given and compares each new frame with it,
// in bands of rows cut into tiles (a whole row first: most rows of most frames are unchanged).
// A changed tile joins the tiles it touches in the band above into one rectangle, and each
// rectangle is then shrunk to the rows and columns that really differ. The rectangles cover
// every pixel that differs, so a screen that showed the last frame and is sent them shows the
// new frame exactly.
// Called by: video drivers (the SDL driver's presenters), their tests and benchmarks.
// Guarantees: Find allocates nothing (Reset allocates for the display's size); after Reset or
// Invalidate the next Find reports the whole frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/drivers/driver.h"
#include "platform/drivers/shared/rect.h"

namespace drivers {

class Damage {
 public:
  static constexpr int kTileWidth = 32;   // pixels: 64 bytes, two AVX2 registers
  static constexpr int kBandHeight = 16;  // rows

  // A display of width x height (both positive): nothing presented yet. Throws Fault for an
  // empty size.
  void Reset(int width, int height);
  // The most rectangles Find can report for a display of this size.
  static std::size_t MostRects(int width, int height);
  // The screen can no longer be trusted to show the last frame (a present failed on the way):
  // the next Find reports the whole frame.
  void Invalidate() { whole_ = true; }
  // The rectangles of the display where frame differs from the frame last passed to Find (the
  // whole frame after Reset or Invalidate), and from now on frame is the last one. Only the part
  // of frame within the display counts; the rest of the display keeps the last frame's pixels.
  // The span is valid until the next call.
  std::span<const Rect> Find(const Picture& frame);
  // Whether a frame was found since Reset, and that frame.
  bool HasLast() const { return found_; }
  Picture last() const { return {last_.data(), width_, height_, width_}; }

 private:
  // Adds a band's run of changed tiles, rows [top, bottom), to the rectangle it touches above.
  void AddRun(int left, int right, int top, int bottom);
  // Shrinks a rectangle to the rows and columns where frame and the last frame differ.
  Rect Tighten(const Picture& frame, Rect r) const;

  int width_ = 0;
  int height_ = 0;
  bool whole_ = true;
  bool found_ = false;
  std::vector<std::uint16_t> last_;    // the last frame, width_ pixels a row
  std::vector<std::uint8_t> changed_;  // per tile of the band being compared
  std::vector<Rect> rects_;            // capacity for the most rectangles a frame can have
};

}  // namespace drivers
