#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

// The one place where text is rasterised: FreeType renders a font's glyphs at build time, and
// the pixels each glyph covers by at least half become horizontal spans. WriteTable turns them
// into the C++ source of a directdraw::glyphs::FontTable (platform/directdraw/glyphs.h), which
// the programs draw from.
namespace glyphtool {

inline constexpr std::int32_t kMaxPixelSize = 256;

// A run of covered pixels, relative to the pen position on the top of the line box.
struct Span {
  std::int32_t row;
  std::int32_t column;
  std::int32_t length;
  bool operator==(const Span&) const = default;
};

struct Glyph {
  std::vector<Span> spans;
  std::int32_t advance = 0;
};

struct Raster {
  std::int32_t pixelSize = 0;
  std::int32_t ascent = 0;
  std::int32_t descent = 0;
  // The printable ASCII characters 32..126, then the font's missing-glyph box: the order of
  // directdraw::glyphs::FontTable::glyphs.
  std::vector<Glyph> glyphs;
  // Extent of all spans (inkBottom exclusive); all 0 when there are none.
  std::int32_t inkTop = 0;
  std::int32_t inkBottom = 0;
  std::int32_t inkLeft = 0;
  // How many glyphs FreeType rendered (each glyph once).
  std::size_t renderedGlyphs = 0;
};

// Reads the TrueType/OpenType font in `file` and rasterises, at `pixelSize` pixels per em, the
// printable ASCII characters 32..126 and the font's missing-glyph box. Throws
// std::invalid_argument for a pixel size outside 1..kMaxPixelSize and std::runtime_error,
// naming FreeType's error, for a file FreeType cannot read or a glyph it cannot render.
Raster Rasterise(std::span<const unsigned char> file, std::int32_t pixelSize);

// Writes the C++ source defining directdraw::glyphs::ui_font_table from `raster`; `fontName`
// only goes into the opening comment.
void WriteTable(std::ostream& out, const Raster& raster, std::string_view fontName);

}  // namespace glyphtool
