// The SDL driver's own scaling of a frame into a window's pixels: every destination pixel takes
// the source pixel under its centre, converted to the window's format by repeating each
// channel's top bits; a frame smaller than the configured source writes only its part; a part of
// the frame scaled alone writes exactly the destination pixels that sample it; nothing outside
// the destination rectangle (a row's padding) is touched.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/drivers/shared/frame_scaler.h"

namespace {

using drivers::FrameScaler;
using drivers::Rect;
using Format = FrameScaler::Format;

constexpr Format kRgb565{2, 0xF800, 0x07E0, 0x001F, 0};
constexpr Format kXrgb{4, 0xFF0000, 0xFF00, 0xFF, 0};
constexpr Format kArgb{4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
constexpr Format kXbgr{4, 0xFF, 0xFF00, 0xFF0000, 0};
constexpr std::uint8_t kUntouched = 0xA5;
constexpr int kPadding = 12;  // bytes after each destination row

std::uint32_t Expected(std::uint16_t p, const Format& f) {
  if (f.bytesPerPixel == 2) return p;
  const std::uint32_t r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
  const std::uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
  const auto place = [](std::uint32_t v, std::uint32_t mask) {
    return v << std::countr_zero(mask);
  };
  return place(r, f.red) | place(g, f.green) | place(b, f.blue) | f.alpha;
}

// The frame's rows: each different from the one above, or repeated: runs of rows equal to the
// one above and rows that differ from it in one pixel only (the first, the last, the middle or
// the third), which the scaler may copy only where the differing pixel is not sampled.
enum class Rows { Different, Repeated };

struct ScaleCase {
  const char* name;
  int sourceW, sourceH;  // configured
  int frameW, frameH;    // presented
  int destW, destH;
  Format format;
  Rows rows;
};

// Frames of 256 x 256 hold every RGB565 value once.
const ScaleCase kScaleCases[] = {
    {"every_colour_to_XRGB8888", 256, 256, 256, 256, 256, 256, kXrgb, Rows::Different},
    {"every_colour_to_ARGB8888", 256, 256, 256, 256, 256, 256, kArgb, Rows::Different},
    {"every_colour_to_XBGR8888", 256, 256, 256, 256, 256, 256, kXbgr, Rows::Different},
    {"every_colour_to_RGB565_unchanged", 256, 256, 256, 256, 256, 256, kRgb565, Rows::Different},
    {"a_width_that_is_no_whole_number_of_vector_blocks", 61, 7, 61, 7, 61, 7, kXrgb,
     Rows::Different},
    {"one_pixel_to_one", 1, 1, 1, 1, 1, 1, kArgb, Rows::Different},
    {"the_display_fitted_to_1024_x_600", 640, 480, 640, 480, 800, 600, kXrgb, Rows::Different},
    {"the_display_at_twice_its_size", 640, 480, 640, 480, 1280, 960, kXbgr, Rows::Different},
    {"the_display_into_the_design_window", 640, 480, 640, 480, 312, 213, kXrgb, Rows::Different},
    {"16_bits_fitted", 640, 480, 640, 480, 800, 600, kRgb565, Rows::Different},
    {"16_bits_shrunk", 640, 480, 640, 480, 312, 213, kRgb565, Rows::Different},
    {"a_frame_smaller_than_the_display", 640, 480, 300, 200, 800, 600, kXrgb, Rows::Different},
    {"a_frame_smaller_than_the_display_16_bits_unscaled", 64, 48, 30, 20, 64, 48, kRgb565,
     Rows::Different},
    {"repeated_rows_fitted_to_1920_x_1080", 640, 480, 640, 480, 1440, 1080, kXrgb, Rows::Repeated},
    {"repeated_rows_in_a_frame_smaller_than_the_display", 640, 480, 300, 200, 800, 600, kXrgb,
     Rows::Repeated},
    {"repeated_rows_shrunk", 640, 480, 640, 480, 312, 213, kXbgr, Rows::Repeated},
    {"repeated_rows_16_bits_unscaled", 64, 48, 64, 48, 64, 48, kRgb565, Rows::Repeated},
    {"repeated_rows_16_bits_fitted", 64, 48, 64, 48, 80, 60, kRgb565, Rows::Repeated},
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.name;
}

class ScaleTest : public testing::TestWithParam<ScaleCase> {};

// A frame of the case's size and pitch: every value once for 256 x 256; a scrambled spread of
// values otherwise, its rows then repeated as the case says.
std::vector<std::uint16_t> CaseFrame(const ScaleCase& c, int framePitch) {
  std::vector<std::uint16_t> frame(static_cast<std::size_t>(framePitch) * c.frameH);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    frame[i] =
        static_cast<std::uint16_t>(c.frameW == 256 ? i - i / framePitch * 3 : i * 2654435761u >> 9);
  }
  if (c.rows == Rows::Repeated) {
    // Per run of eight rows: a new row, two copies, three rows that each change one pixel of
    // the row above (first, last, middle), a copy, and a change at a third of the width.
    const int changed[] = {-1, -1, -1, 0, c.frameW - 1, c.frameW / 2, -1, c.frameW / 3};
    for (int y = 1; y < c.frameH; ++y) {
      if (y % 8 == 0) continue;
      std::uint16_t* row = frame.data() + static_cast<std::ptrdiff_t>(y) * framePitch;
      std::memcpy(row, row - framePitch, static_cast<std::size_t>(c.frameW) * 2);
      if (const int x = changed[y % 8]; x >= 0) row[x] = static_cast<std::uint16_t>(~row[x]);
    }
  }
  return frame;
}

// Checks every byte of target: a pixel of `written` (destination pixels) whose source lies
// within the frame holds that source pixel; every other byte, row padding included, is untouched.
void ExpectWritten(const ScaleCase& c, const std::vector<std::uint16_t>& frame, int framePitch,
                   const std::vector<std::uint8_t>& target, int pitch, const Rect& written) {
  const int bytes = c.format.bytesPerPixel;
  int faults = 0;
  for (int y = 0; y < c.destH && faults < 5; ++y) {
    const long long sy = (2LL * y + 1) * c.sourceH / (2LL * c.destH);
    for (int x = 0; x < pitch && faults < 5; x += bytes) {
      const std::uint8_t* at = target.data() + static_cast<std::ptrdiff_t>(y) * pitch + x;
      const int dx = x / bytes;
      const long long sx = (2LL * dx + 1) * c.sourceW / (2LL * c.destW);
      const bool drawn = x < c.destW * bytes && sx < c.frameW && sy < c.frameH && dx >= written.x &&
                         dx < written.x + written.w && y >= written.y && y < written.y + written.h;
      std::uint32_t got = 0;
      std::uint32_t want = 0;
      if (drawn) {
        std::memcpy(&got, at, static_cast<std::size_t>(bytes));
        want = Expected(frame[static_cast<std::size_t>(sy * framePitch + sx)], c.format);
      } else {
        for (int i = 0; i < bytes && x + i < pitch; ++i) got |= std::uint32_t{at[i] != kUntouched};
      }
      if (got != want) {
        ADD_FAILURE() << "pixel (" << dx << ", " << y << "): " << std::hex << got
                      << (drawn ? ", want " : " touched, want untouched ") << want;
        ++faults;
      }
    }
  }
}

TEST_P(ScaleTest, EachPixelTakesTheSourcePixelUnderItsCentre) {
  const ScaleCase& c = GetParam();
  const int framePitch = c.frameW + 3;
  const std::vector<std::uint16_t> frame = CaseFrame(c, framePitch);
  const int pitch = c.destW * c.format.bytesPerPixel + kPadding;
  std::vector<std::uint8_t> target(static_cast<std::size_t>(pitch) * c.destH, kUntouched);

  FrameScaler scaler;
  scaler.Configure(c.sourceW, c.sourceH, c.destW, c.destH, c.format);
  scaler.Scale({frame.data(), c.frameW, c.frameH, framePitch}, target.data(), pitch);
  ExpectWritten(c, frame, framePitch, target, pitch, {0, 0, c.destW, c.destH});
}

// The destination pixels whose source lies in [first, end): the first and one past the last.
std::pair<int, int> Sampling(int first, int end, int source, int dest) {
  int from = dest, to = 0;
  for (int d = 0; d < dest; ++d) {
    const long long s = (2LL * d + 1) * source / (2LL * dest);
    if (s >= first && s < end) {
      from = std::min(from, d);
      to = d + 1;
    }
  }
  return {from, std::max(from, to)};
}

// A part of the frame (what changed) scaled alone lands on exactly the destination pixels that
// sample it, edges included, and touches nothing else.
TEST_P(ScaleTest, APartLandsOnExactlyThePixelsThatSampleIt) {
  const ScaleCase& c = GetParam();
  const int framePitch = c.frameW + 3;
  const std::vector<std::uint16_t> frame = CaseFrame(c, framePitch);
  const int bytes = c.format.bytesPerPixel;
  const int pitch = c.destW * bytes + kPadding;
  FrameScaler scaler;
  scaler.Configure(c.sourceW, c.sourceH, c.destW, c.destH, c.format);
  const Rect parts[] = {
      {0, 0, 1, 1},
      {c.frameW - 1, c.frameH - 1, 1, 1},
      {c.frameW / 3, c.frameH / 4, c.frameW / 3 + 1, c.frameH / 2},
      {c.frameW / 2, 0, 1, c.frameH},
      {c.frameW / 2, c.frameH / 2, c.frameW, c.frameH},  // beyond the frame: cut to it
  };
  for (const Rect& part : parts) {
    SCOPED_TRACE(testing::Message()
                 << "part " << part.x << ", " << part.y << ", " << part.w << " x " << part.h);
    const auto [left, right] =
        Sampling(part.x, std::min(part.x + part.w, c.sourceW), c.sourceW, c.destW);
    const auto [top, bottom] =
        Sampling(part.y, std::min(part.y + part.h, c.sourceH), c.sourceH, c.destH);
    const Rect cover = scaler.Covering(part);
    const Rect want =
        right > left && bottom > top ? Rect{left, top, right - left, bottom - top} : Rect{};
    EXPECT_TRUE(cover == want) << "covering " << cover.x << ", " << cover.y << ", " << cover.w
                               << " x " << cover.h << "; want " << want.x << ", " << want.y << ", "
                               << want.w << " x " << want.h;
    std::vector<std::uint8_t> target(static_cast<std::size_t>(pitch) * c.destH, kUntouched);
    if (cover.w > 0) {
      scaler.Scale({frame.data(), c.frameW, c.frameH, framePitch}, part,
                   target.data() + static_cast<std::ptrdiff_t>(cover.y) * pitch + cover.x * bytes,
                   pitch);
    }
    ExpectWritten(c, frame, framePitch, target, pitch, cover);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleTest, testing::ValuesIn(kScaleCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FrameScalerFormats, TakesRgb565AndTheFourByteOrdersOfRgb) {
  const struct {
    const char* name;
    Format format;
    bool taken;
  } cases[] = {
      {"RGB565", kRgb565, true},
      {"XRGB8888", kXrgb, true},
      {"ARGB8888", kArgb, true},
      {"XBGR8888", kXbgr, true},
      {"BGR565", {2, 0x001F, 0x07E0, 0xF800, 0}, false},
      {"RGB555", {2, 0x7C00, 0x03E0, 0x001F, 0}, false},
      {"RGBA8888", {4, 0xFF000000, 0xFF0000, 0xFF00, 0xFF}, false},
      {"RGB24", {3, 0xFF0000, 0xFF00, 0xFF, 0}, false},
      {"ARGB2101010", {4, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameScaler::Takes(c.format), c.taken) << c.name;
    FrameScaler scaler;
    if (c.taken) {
      EXPECT_NO_THROW(scaler.Configure(4, 4, 4, 4, c.format)) << c.name;
    } else {
      EXPECT_THROW(scaler.Configure(4, 4, 4, 4, c.format), drivers::Fault) << c.name;
    }
  }
}

TEST(FrameScalerFormats, EmptySizesAreRefused) {
  FrameScaler scaler;
  for (const auto& [sw, sh, dw, dh] :
       {std::array{0, 480, 640, 480}, std::array{640, 0, 640, 480}, std::array{640, 480, 0, 480},
        std::array{640, 480, 640, -1}}) {
    EXPECT_THROW(scaler.Configure(sw, sh, dw, dh, kXrgb), drivers::Fault)
        << sw << " x " << sh << " to " << dw << " x " << dh;
  }
}

}  // namespace
