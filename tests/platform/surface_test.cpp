// The surface service's checks at an operation's entry, and what its drawing leaves on a small
// surface.
#include <gtest/gtest.h>

#include <memory>

#include "platform/directdraw/directdraw.h"
#include "platform/directdraw/surface_pixels.h"

namespace {

// An 8x6 destination and a 4x4 source whose source colour key is 0, used by most of the blit
// tests.
struct Pair {
  Surface dest = std::make_shared<DirectDrawSurface7>(8, 6, DDSCAPS_OFFSCREENPLAIN);
  Surface source = std::make_shared<DirectDrawSurface7>(4, 4, DDSCAPS_OFFSCREENPLAIN);
  Pair() {
    DDCOLORKEY key;  // key 0
    source->SetColorKey(DDCKEY_SRCBLT, key);
  }
};

struct BltCase {
  const char* name;
  RECT dest;
  RECT source;
  Long flags;
  bool ok;
};

// Lets gtest print a case by its name instead of by its raw bytes.
void PrintTo(const BltCase& c, std::ostream* os) {
  *os << c.name;
}

class BltChecks : public testing::TestWithParam<BltCase> {};

TEST_P(BltChecks, RefuseWhatNoClipperCouldHelp) {
  const BltCase& c = GetParam();
  Pair p;
  // A marker pixel, so a refused blit can be shown to leave the destination untouched.
  directdraw::Pixels(*p.dest)[0] = 0x1234;
  RECT dest = c.dest;
  RECT source = c.source;
  if (c.ok) {
    EXPECT_EQ(p.dest->Blt(dest, p.source, source, c.flags), 0);
  } else {
    // A rejected blit throws and leaves the marker in place.
    EXPECT_THROW(p.dest->Blt(dest, p.source, source, c.flags), runtime::Error);
    EXPECT_EQ(directdraw::Pixels(*p.dest)[0], 0x1234) << "a failed blit changes nothing";
  }
}

// The flags for a keyed blit; the tests use them wherever a source key should apply.
constexpr Long kKeyed = DDBLT_KEYSRC | DDBLT_WAIT;

// Rectangles are left, top, right, bottom with right and bottom exclusive: EmptyDest has equal
// left and right, DestPastRight ends at 9 on a surface 8 wide, and Whole stretches the 4x4 source
// over all of the 8x6 destination and is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, BltChecks,
    testing::Values(BltCase{"Whole", {0, 0, 8, 6}, {0, 0, 4, 4}, kKeyed, true},
                    BltCase{"Unkeyed", {1, 1, 5, 5}, {0, 0, 4, 4}, DDBLT_WAIT, true},
                    BltCase{"EmptyDest", {2, 2, 2, 5}, {0, 0, 4, 4}, kKeyed, false},
                    BltCase{"InvertedDest", {5, 1, 2, 4}, {0, 0, 4, 4}, kKeyed, false},
                    BltCase{"DestPastRight", {4, 0, 9, 4}, {0, 0, 4, 4}, kKeyed, false},
                    BltCase{"DestAboveTop", {0, -1, 4, 3}, {0, 0, 4, 4}, kKeyed, false},
                    BltCase{"InvertedSource", {0, 0, 4, 4}, {0, 4, 4, 0}, kKeyed, false},
                    BltCase{"SourcePastBottom", {0, 0, 4, 4}, {0, 1, 4, 5}, kKeyed, false},
                    BltCase{"UnknownFlag", {0, 0, 4, 4}, {0, 0, 4, 4}, kKeyed | 0x400, false},
                    BltCase{"DestColourKeyFlag", {0, 0, 4, 4}, {0, 0, 4, 4}, 0x2000, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Blt, NothingOrItselfAsSourceFails) {
  Pair p;
  RECT r{0, 0, 4, 4};
  // A null source and a surface blitted onto itself are both refused.
  EXPECT_THROW(p.dest->Blt(r, nullptr, r, kKeyed), runtime::Error);
  EXPECT_THROW(p.source->Blt(r, p.source, r, kKeyed), runtime::Error);
}

TEST(Blt, KeyedSourceWithoutAKeyFails) {
  Pair p;
  auto plain = std::make_shared<DirectDrawSurface7>(4, 4, DDSCAPS_OFFSCREENPLAIN);
  RECT r{0, 0, 4, 4};
  // A keyed blit needs a key set on its source; the same blit without the key flag goes through.
  EXPECT_THROW(p.dest->Blt(r, plain, r, kKeyed), runtime::Error);
  EXPECT_EQ(p.dest->Blt(r, plain, r, DDBLT_WAIT), 0);
}

TEST(Blt, KeyedPixelsLeaveTheDestinationAlone) {
  Pair p;
  RECT whole{0, 0, 8, 6};
  p.dest->BltColorFill(whole, 0x0F0F);
  // Even source pixels hold the key 0 and odd ones hold 0xF800.
  for (int i = 0; i < 16; ++i) directdraw::Pixels(*p.source)[i] = i % 2 == 0 ? 0 : 0xF800;
  // Same size as the source, so each source pixel lands on exactly one destination pixel.
  RECT dest{2, 1, 6, 5};
  RECT source{0, 0, 4, 4};
  p.dest->Blt(dest, p.source, source, kKeyed);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
      // The source index is (y - 1) * 4 + (x - 2); at (2, 1) it is 0, keyed, and keeps 0x0F0F,
      // while (3, 1) gives 1 and becomes 0xF800.
      const bool keyed = inside && ((y - 1) * 4 + (x - 2)) % 2 == 0;
      EXPECT_EQ(directdraw::Pixels(*p.dest)[y * 8 + x], inside && !keyed ? 0xF800 : 0x0F0F)
          << x << "," << y;
    }
  }
}

TEST(BltColorFill, UsesTheLow16BitsAndChecksItsRectangle) {
  auto s = std::make_shared<DirectDrawSurface7>(4, 2, DDSCAPS_OFFSCREENPLAIN);
  RECT whole{0, 0, 4, 2};
  // Only the low 16 bits are stored: -1 fills 0xFFFF and 0x12345 fills 0x2345.
  s->BltColorFill(whole, -1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(directdraw::Pixels(*s)[i], 0xFFFF);
  s->BltColorFill(whole, 0x12345);
  EXPECT_EQ(directdraw::Pixels(*s)[0], 0x2345);
  RECT outside{0, 0, 5, 2};
  // A right edge of 5 on a surface 4 wide is refused, and the earlier fill stays.
  EXPECT_THROW(s->BltColorFill(outside, 0), runtime::Error);
  EXPECT_EQ(directdraw::Pixels(*s)[0], 0x2345);
}

TEST(SetColorKey, WidensTheKeyAndRefusesRanges) {
  auto s = std::make_shared<DirectDrawSurface7>(2, 1, DDSCAPS_OFFSCREENPLAIN);
  // A key whose two values differ is refused, as is flag 2.
  DDCOLORKEY range{0, 5};
  EXPECT_THROW(s->SetColorKey(DDCKEY_SRCBLT, range), runtime::Error);
  DDCOLORKEY destKey{0, 0};
  EXPECT_THROW(s->SetColorKey(2, destKey), runtime::Error);
  // Key -1, widened with its sign, is the pixel value 0xFFFF.
  DDCOLORKEY white{-1, -1};
  s->SetColorKey(DDCKEY_SRCBLT, white);
  directdraw::Pixels(*s)[0] = 0xFFFF;
  directdraw::Pixels(*s)[1] = 0x0001;
  auto dest = std::make_shared<DirectDrawSurface7>(2, 1, DDSCAPS_OFFSCREENPLAIN);
  RECT r{0, 0, 2, 1};
  // The first pixel equals the key, so it is skipped and the destination keeps 0; the second
  // pixel, 1, is copied.
  dest->Blt(r, s, r, kKeyed);
  EXPECT_EQ(directdraw::Pixels(*dest)[0], 0);
  EXPECT_EQ(directdraw::Pixels(*dest)[1], 1);
}

TEST(SetForeColor, RefusesWhatIsNoColour) {
  auto s = std::make_shared<DirectDrawSurface7>(2, 1, DDSCAPS_OFFSCREENPLAIN);
  // Only 0 to 0xFFFFFF is accepted: -1 and 0x1000000 are refused.
  EXPECT_THROW(s->SetForeColor(-1), runtime::Error);
  EXPECT_THROW(s->SetForeColor(0x1000000), runtime::Error);
  s->SetForeColor(0xFFFFFF);
}

TEST(DrawText, OnlyAtAGivenPosition) {
  auto s = std::make_shared<DirectDrawSurface7>(64, 20, DDSCAPS_OFFSCREENPLAIN);
  // A call with true as its last argument is refused, before any colour has been set.
  EXPECT_THROW(s->DrawText(0, 0, "x", true), runtime::Error);
  s->SetForeColor(0xFFFFFF);
  // Text placed far off the surface is accepted and draws nothing.
  s->DrawText(-1000, 5000, "clipped away", false);
  s->DrawText(0, 0, "Hi", false);
  int white = 0;
  // Counts pixels at 0xFFFF, which is what the foreground 0xFFFFFF leaves on this surface; "Hi"
  // must light more than 10 of them.
  for (int i = 0; i < 64 * 20; ++i) white += directdraw::Pixels(*s)[i] == 0xFFFF ? 1 : 0;
  EXPECT_GT(white, 10);
}

}  // namespace
