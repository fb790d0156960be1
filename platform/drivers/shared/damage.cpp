#include "platform/drivers/shared/damage.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace drivers {
namespace {

const std::uint16_t* Row(const Picture& picture, int y) {
  return picture.pixels + static_cast<std::ptrdiff_t>(y) * picture.pitch;
}

std::size_t Bytes(int pixels) {
  return static_cast<std::size_t>(pixels) * sizeof(std::uint16_t);
}

Rect Unite(const Rect& a, const Rect& b) {
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  return {left, top, std::max(a.x + a.w, b.x + b.w) - left, std::max(a.y + a.h, b.y + b.h) - top};
}

}  // namespace

void Damage::Reset(int width, int height) {
  if (width <= 0 || height <= 0) {
    throw Fault("damage: a display of " + std::to_string(width) + " x " + std::to_string(height));
  }
  width_ = width;
  height_ = height;
  last_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  changed_.assign(static_cast<std::size_t>((width + kTileWidth - 1) / kTileWidth), 0);
  rects_.clear();
  rects_.reserve(MostRects(width, height));
  whole_ = true;
  found_ = false;
}

std::size_t Damage::MostRects(int width, int height) {
  // Each run of changed tiles in a band adds at most one rectangle, and unchanged tiles part the
  // runs of a band.
  const auto tiles = static_cast<std::size_t>((width + kTileWidth - 1) / kTileWidth);
  const auto bands = static_cast<std::size_t>((height + kBandHeight - 1) / kBandHeight);
  return bands * ((tiles + 1) / 2);
}

std::span<const Rect> Damage::Find(const Picture& frame) {
  rects_.clear();
  const int w = std::min(frame.width, width_);
  const int h = std::min(frame.height, height_);
  if (w <= 0 || h <= 0) return {};
  if (whole_) {
    rects_.push_back({0, 0, w, h});
  } else {
    // memcmp is the C library's vectorised compare; a band stops comparing once all its tiles
    // changed, so a frame that changed everywhere costs one row of compares a band.
    const int tiles = (w + kTileWidth - 1) / kTileWidth;
    for (int top = 0; top < h; top += kBandHeight) {
      const int bottom = std::min(top + kBandHeight, h);
      std::fill_n(changed_.begin(), tiles, std::uint8_t{0});
      int count = 0;
      for (int y = top; y < bottom && count < tiles; ++y) {
        const std::uint16_t* now = Row(frame, y);
        const std::uint16_t* before = last_.data() + static_cast<std::ptrdiff_t>(y) * width_;
        if (std::memcmp(now, before, Bytes(w)) == 0) continue;
        for (int t = 0; t < tiles; ++t) {
          const int x = t * kTileWidth;
          auto& changed = changed_[static_cast<std::size_t>(t)];
          if (changed == 0 &&
              std::memcmp(now + x, before + x, Bytes(std::min(kTileWidth, w - x)))) {
            changed = 1;
            ++count;
          }
        }
      }
      for (int t = 0; t < tiles;) {
        if (changed_[static_cast<std::size_t>(t)] == 0) {
          ++t;
          continue;
        }
        int end = t + 1;
        while (end < tiles && changed_[static_cast<std::size_t>(end)] != 0) ++end;
        AddRun(t * kTileWidth, std::min(end * kTileWidth, w), top, bottom);
        t = end;
      }
    }
    for (Rect& r : rects_) r = Tighten(frame, r);
  }
  for (const Rect& r : rects_) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      std::memcpy(last_.data() + static_cast<std::ptrdiff_t>(y) * width_ + r.x, Row(frame, y) + r.x,
                  Bytes(r.w));
    }
  }
  whole_ = false;
  found_ = true;
  return rects_;
}

void Damage::AddRun(int left, int right, int top, int bottom) {
  // A rectangle takes the run when it overlaps the run's columns and reaches down to the band
  // (from the band above, or from an earlier run of this band that it took). Two rectangles that
  // take the same run become one.
  const Rect run{left, top, right - left, bottom - top};
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t into = kNone;
  for (std::size_t i = 0; i < rects_.size();) {
    const Rect& r = rects_[i];
    const int reach = r.y + r.h;
    if ((reach != top && reach != bottom) || r.x >= right || r.x + r.w <= left) {
      ++i;
    } else if (into == kNone) {
      rects_[i] = Unite(r, run);
      into = i++;
    } else {
      // into < i: moving the last rectangle into i leaves it where it is.
      rects_[into] = Unite(rects_[into], r);
      rects_[i] = rects_.back();
      rects_.pop_back();
    }
  }
  if (into == kNone) rects_.push_back(run);
}

Rect Damage::Tighten(const Picture& frame, Rect r) const {
  const auto before = [&](int y) { return last_.data() + static_cast<std::ptrdiff_t>(y) * width_; };
  const auto rowDiffers = [&](int y) {
    return std::memcmp(Row(frame, y) + r.x, before(y) + r.x, Bytes(r.w)) != 0;
  };
  int top = r.y;
  int bottom = r.y + r.h;
  while (top < bottom && !rowDiffers(top)) ++top;
  while (bottom > top && !rowDiffers(bottom - 1)) --bottom;
  // Each row is searched only outside the columns already known to differ.
  int left = r.x + r.w;
  int right = r.x;
  for (int y = top; y < bottom; ++y) {
    const std::uint16_t* now = Row(frame, y);
    const std::uint16_t* then = before(y);
    for (int x = r.x; x < left; ++x) {
      if (now[x] != then[x]) {
        left = x;
        break;
      }
    }
    for (int x = r.x + r.w - 1; x >= right; --x) {
      if (now[x] != then[x]) {
        right = x + 1;
        break;
      }
    }
  }
  return right > left ? Rect{left, top, right - left, bottom - top} : Rect{};
}

}  // namespace drivers
