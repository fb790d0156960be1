// The damage finder: the rectangles it reports cover every pixel that changed (a screen that
// showed the last frame and takes just those rectangles shows the new frame), each is tight (its
// edge rows and columns hold a change), an unchanged frame reports nothing, the first frame and
// one after Invalidate are reported whole, and finding allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/drivers/shared/damage.h"
#include "tests/support/allocation_count.h"

namespace drivers {

// Lets gtest print Rect in EXPECT_EQ messages and PrintToString as x, y, then width x height;
// defining it in drivers makes argument-dependent lookup find it.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}

}  // namespace drivers

namespace {

using drivers::Damage;
using drivers::Picture;
using drivers::Rect;

struct Frame {
  // Every word, padding past the width included, starts as value.
  Frame(int width, int height, int rowPitch, std::uint16_t value)
      : w(width),
        h(height),
        pitch(rowPitch),
        pixels(static_cast<std::size_t>(rowPitch) * height, value) {}
  std::uint16_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * pitch + x]; }
  std::uint16_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * pitch + x]; }
  // Cut to the frame.
  void Fill(const Rect& r, std::uint16_t value) {
    // Only the far edges are clamped to w and h, so callers pass non-negative x and y.
    for (int y = r.y; y < std::min(r.y + r.h, h); ++y) {
      for (int x = r.x; x < std::min(r.x + r.w, w); ++x) at(x, y) = value;
    }
  }
  Picture picture() const { return {pixels.data(), w, h, pitch}; }
  int w, h, pitch;
  std::vector<std::uint16_t> pixels;
};

// What a screen that showed `before` shows after it takes `rects` of `after`, compared with
// `after`; and whether each rectangle is tight. Returns the first fault, or "".
std::string CheckRects(const Frame& before, const Frame& after, const std::vector<Rect>& rects,
                       int displayW, int displayH) {
  // screen starts as before and takes each rectangle's pixels from after; at the end it must equal
  // after wherever frame and display overlap.
  Frame screen = before;
  const auto differs = [&](int x, int y) { return before.at(x, y) != after.at(x, y); };
  for (const Rect& r : rects) {
    // A rectangle must be non-empty and lie within the smaller of frame and display, the only area
    // the finder compares.
    if (r.w <= 0 || r.h <= 0 || r.x < 0 || r.y < 0 || r.x + r.w > std::min(after.w, displayW) ||
        r.y + r.h > std::min(after.h, displayH)) {
      return "rectangle " + ::testing::PrintToString(r) + " is empty or leaves the frame";
    }
    // Tightness means each of the four edge lines holds at least one pixel that differs between
    // before and after.
    bool top = false, bottom = false, left = false, right = false;
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) {
        screen.at(x, y) = after.at(x, y);
        top = top || (y == r.y && differs(x, y));
        bottom = bottom || (y == r.y + r.h - 1 && differs(x, y));
        left = left || (x == r.x && differs(x, y));
        right = right || (x == r.x + r.w - 1 && differs(x, y));
      }
    }
    if (!(top && bottom && left && right)) {
      return "rectangle " + ::testing::PrintToString(r) + " is not tight: an edge holds no change";
    }
  }
  // Coverage is checked once all rectangles are applied, and only inside the display. Changes
  // beyond the display, as in the larger-frame case, need no rectangle.
  for (int y = 0; y < std::min(after.h, displayH); ++y) {
    for (int x = 0; x < std::min(after.w, displayW); ++x) {
      if (screen.at(x, y) != after.at(x, y)) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") changed but is missed";
      }
    }
  }
  return "";
}

std::vector<Rect> Sorted(std::span<const Rect> rects) {
  std::vector<Rect> sorted(rects.begin(), rects.end());
  // Find's order is not checked, so results are ordered by top, then left, to compare with want.
  std::sort(sorted.begin(), sorted.end(),
            [](const Rect& a, const Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return sorted;
}

struct ChangeCase {
  const char* name;
  int displayW, displayH;
  int frameW, frameH, pitch;  // the frames presented
  std::function<void(Frame&)> change;
  std::vector<Rect> want;  // sorted by top, then left
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

// The help text's backdrop and a ship-sized square in the frame before each change.
Frame Before(const ChangeCase& c) {
  // A uniform backdrop with a 60 x 60 square at (100, 100); the cases repaint parts of this square
  // and the area around it.
  Frame frame(c.frameW, c.frameH, c.pitch, 0x0010);
  frame.Fill({100, 100, 60, 60}, 0x7BEF);
  return frame;
}

const ChangeCase kChangeCases[] = {
    {"nothing_changed", 640, 480, 640, 480, 640, [](Frame&) {}, {}},
    {"one_pixel_at_the_top_left",
     640,
     480,
     640,
     480,
     640,
     [](Frame& f) { f.at(0, 0) = 1; },
     {{0, 0, 1, 1}}},
    {"one_pixel_at_the_bottom_right_of_a_display_of_no_whole_tiles",
     650,
     490,
     650,
     490,
     650,
     [](Frame& f) { f.at(649, 489) = 1; },
     {{649, 489, 1, 1}}},
    {"two_ships_turning",
     640,
     480,
     640,
     480,
     640,
     [](Frame& f) {
       // This fill lies inside the square at (100, 100), yet its value differs from the square's,
       // so its own box is the expected rectangle.
       f.Fill({101, 103, 58, 55}, 0x1234);
       f.Fill({200, 200, 61, 61}, 0x4321);
     },
     {{101, 103, 58, 55}, {200, 200, 61, 61}}},
    {"the_whole_backdrop",
     640,
     480,
     640,
     480,
     640,
     [](Frame& f) {
       // Replaces only backdrop pixels; the square keeps its value. Every edge of the frame still
       // holds a change, so one whole-frame rectangle is tight.
       std::replace(f.pixels.begin(), f.pixels.end(), std::uint16_t{0x0010}, std::uint16_t{0x0011});
     },
     {{0, 0, 640, 480}}},
    {"a_square_across_two_tiles_and_two_bands",
     640,
     480,
     640,
     480,
     640,
     [](Frame& f) {
       f.Fill({30, 14, 4, 4}, 1);
     },
     {{30, 14, 4, 4}}},
    {"two_changes_in_one_band_tiles_apart",
     640,
     480,
     640,
     480,
     640,
     [](Frame& f) {
       f.at(5, 3) = 1;
       f.at(600, 9) = 1;
     },
     {{5, 3, 1, 1}, {600, 9, 1, 1}}},
    {"an_l_across_bands_is_one_rectangle",
     640,
     480,
     640,
     480,
     640,
     [](Frame& f) {
       // The vertical bar covers rows 10 to 79 and the horizontal bar covers columns 300 to 389 on
       // rows 78 and 79. Their joint bounding box, {300, 10, 90, 70}, is expected as a single
       // rectangle.
       f.Fill({300, 10, 2, 70}, 1);
       f.Fill({300, 78, 90, 2}, 1);
     },
     {{300, 10, 90, 70}}},
    {"rows_longer_than_the_display",
     640,
     480,
     640,
     480,
     700,
     [](Frame& f) { f.at(639, 479) = 1; },
     {{639, 479, 1, 1}}},
    {"a_frame_smaller_than_the_display_counts_its_part",
     640,
     480,
     300,
     200,
     300,
     [](Frame& f) { f.at(299, 199) = 1; },
     {{299, 199, 1, 1}}},
    {"a_frame_larger_than_the_display_counts_the_display",
     64,
     48,
     100,
     60,
     100,
     [](Frame& f) {
       f.at(63, 47) = 1;
       // This pixel and the next lie outside the 64 x 48 display, so only (63, 47) is reported.
       f.at(64, 10) = 1;
       f.at(10, 48) = 1;
     },
     {{63, 47, 1, 1}}},
};

class DamageChanges : public testing::TestWithParam<ChangeCase> {};

TEST_P(DamageChanges, CoverEveryChangeTightly) {
  const ChangeCase& c = GetParam();
  const Frame before = Before(c);
  Frame after = before;
  c.change(after);
  Damage damage;
  // The first Find primes the kept frame with before, and its result is discarded. The second Find
  // reports the change. A third Find with the same frame must report nothing.
  damage.Reset(c.displayW, c.displayH);
  damage.Find(before.picture());
  const std::vector<Rect> found = Sorted(damage.Find(after.picture()));
  EXPECT_EQ(found, c.want);
  EXPECT_EQ(CheckRects(before, after, found, c.displayW, c.displayH), "");
  EXPECT_TRUE(damage.Find(after.picture()).empty()) << "the same frame again reports a change";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamageChanges, testing::ValuesIn(kChangeCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Damage, TheFirstFrameAndOneAfterInvalidateAreWhole) {
  Damage damage;
  damage.Reset(640, 480);
  EXPECT_FALSE(damage.HasLast());
  Frame frame(640, 480, 640, 0);
  // The first frame is whole regardless of content, even all zeros, because no earlier frame
  // exists to compare with.
  EXPECT_EQ(Sorted(damage.Find(frame.picture())), (std::vector<Rect>{{0, 0, 640, 480}}))
      << "the first frame, even a black one, is not whole";
  EXPECT_TRUE(damage.HasLast());
  EXPECT_TRUE(damage.Find(frame.picture()).empty());
  damage.Invalidate();
  EXPECT_EQ(Sorted(damage.Find(frame.picture())), (std::vector<Rect>{{0, 0, 640, 480}}));
  frame.at(7, 7) = 9;
  damage.Find(frame.picture());
  // The kept frame is read here with a row stride of 640, matching this frame's pitch.
  EXPECT_EQ(damage.last().pixels[7 * 640 + 7], 9) << "the last frame is not kept";
  // A new size drops the kept frame; the 640 x 480 frame is then reported over its 320 x 200 part
  // only.
  damage.Reset(320, 200);
  EXPECT_FALSE(damage.HasLast());
  EXPECT_EQ(Sorted(damage.Find(frame.picture())), (std::vector<Rect>{{0, 0, 320, 200}}))
      << "a new display size is not whole";
}

TEST(Damage, AnEmptyDisplayIsRefused) {
  Damage damage;
  // A zero or negative display dimension throws drivers::Fault from Reset.
  EXPECT_THROW(damage.Reset(0, 480), drivers::Fault);
  EXPECT_THROW(damage.Reset(640, -1), drivers::Fault);
}

// Frames changed at random places, sizes and values, one after another: nothing is ever
// missed, and the kept frame is always the last one.
TEST(Damage, RandomChangesAreNeverMissed) {
  // The sizes include small, odd widths and heights, so changes land at the right and bottom
  // edges.
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{97, 61}, std::pair{33, 17}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    // A fixed seed makes every run draw the same changes, so a failing round can be repeated.
    std::mt19937 random(12345);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Damage damage;
    damage.Reset(w, h);
    Frame before(w, h, w, 0);
    damage.Find(before.picture());
    for (int round = 0; round < 300; ++round) {
      Frame after = before;
      for (int changes = below(5); changes > 0; --changes) {
        const int x = below(w), y = below(h);
        // Width is 1 + below(min(w - x, 80)), at most w - x, so each fill stays inside the frame;
        // height is bounded the same way.
        const Rect r{x, y, 1 + below(std::min(w - x, 80)), 1 + below(std::min(h - y, 80))};
        // Some fills write the values already there: damage is what differs, not what was written.
        after.Fill(r, static_cast<std::uint16_t>(below(3)));
      }
      const std::vector<Rect> found = Sorted(damage.Find(after.picture()));
      const std::string fault = CheckRects(before, after, found, w, h);
      ASSERT_EQ(fault, "") << "round " << round;
      // Checks the kept frame word by word against after, which is then the next round's before.
      ASSERT_TRUE(std::equal(after.pixels.begin(), after.pixels.end(), damage.last().pixels))
          << "round " << round << ": the kept frame is not the last one";
      before = after;
    }
  }
}

// The most rectangles a frame can have: changed tiles that touch no other, band after band.
TEST(Damage, FindingAllocatesNothingEvenAtTheMostRectangles) {
  constexpr int kW = 640, kH = 480;
  Damage damage;
  damage.Reset(kW, kH);
  Frame before(kW, kH, kW, 0);
  Frame after = before;
  int tilesChanged = 0;
  for (int band = 0; band * Damage::kBandHeight < kH; ++band) {
    // Each band takes every other tile, and the next band shifts by one tile. Even bands change a
    // tile's first column and odd bands its last column, all on the band's first row. For band 1
    // and t = 1, that is x = 2 * kTileWidth - 1.
    for (int t = band % 2; t * Damage::kTileWidth < kW; t += 2) {
      after.at(t * Damage::kTileWidth + band % 2 * (Damage::kTileWidth - 1),
               band * Damage::kBandHeight) = 1;
      ++tilesChanged;
    }
  }
  damage.Find(before.picture());
  // Counting starts after setup and the priming Find, so only the two Finds below are measured.
  const std::size_t start = allocation_count::Calls();
  const std::size_t found = damage.Find(after.picture()).size();
  // Going back to before changes the same pixels again, so the count must match.
  const std::size_t again = damage.Find(before.picture()).size();
  EXPECT_EQ(allocation_count::Calls(), start) << "Find allocated";
  EXPECT_EQ(found, static_cast<std::size_t>(tilesChanged));
  EXPECT_EQ(again, static_cast<std::size_t>(tilesChanged));
  // MostRects(640, 480) must equal this pattern's count, the bound the test assumes Find never
  // exceeds.
  EXPECT_EQ(Damage::MostRects(kW, kH), static_cast<std::size_t>(tilesChanged));
}

}  // namespace
