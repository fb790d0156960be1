// Which colour-keyed pixels of a picture are enclosed: shared by the frames test and the
// composition test.
//
// A keyed pixel is one the sprite blit leaves out (palette entry 0 of a frame bitmap). It is
// open when a path of keyed pixels leads from it to a keyed pixel on the border of the
// picture, each step to a pixel side by side (4-connected); every other keyed pixel is
// enclosed. With 4-connected background the ship counts as one piece where its pixels meet
// only at a corner (8-connected), which is what a viewer sees as a closed outline. A keyed
// pixel that the outside touches only at a corner is therefore enclosed; the frames test also
// checks that the committed frames have none that hang on such a corner, so that their
// enclosed pixels are enclosed whichever of the two connectivities one takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane_frames {

struct PixelAt {
  int x = 0;
  int y = 0;  // counted from the top row
  bool operator==(const PixelAt&) const = default;
};

enum class Steps { kSideBySide, kAlsoDiagonal };

// keyed: width * height flags, top row first, non-zero where the pixel is keyed. Returns the
// enclosed keyed pixels, top row first, left to right.
inline std::vector<PixelAt> EnclosedKeyed(const std::vector<std::uint8_t>& keyed, int width,
                                          int height, Steps steps = Steps::kSideBySide) {
  const auto index = [width](int x, int y) { return static_cast<std::size_t>(y * width + x); };
  std::vector<bool> open(keyed.size(), false);
  std::vector<PixelAt> todo;
  const auto visit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    if (open[index(x, y)] || keyed[index(x, y)] == 0) return;
    open[index(x, y)] = true;
    todo.push_back({x, y});
  };
  for (int x = 0; x < width; ++x) {
    visit(x, 0);
    visit(x, height - 1);
  }
  for (int y = 0; y < height; ++y) {
    visit(0, y);
    visit(width - 1, y);
  }
  while (!todo.empty()) {
    const PixelAt p = todo.back();
    todo.pop_back();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const bool diagonal = dx != 0 && dy != 0;
        if ((dx == 0 && dy == 0) || (diagonal && steps == Steps::kSideBySide)) continue;
        visit(p.x + dx, p.y + dy);
      }
    }
  }
  std::vector<PixelAt> enclosed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (keyed[index(x, y)] != 0 && !open[index(x, y)]) enclosed.push_back({x, y});
  return enclosed;
}

// " (x,y) (x,y) ...", for messages.
inline std::string Listed(const std::vector<PixelAt>& pixels) {
  std::string text;
  for (const PixelAt& p : pixels)
    text += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return text;
}

}  // namespace orvane_frames
