#include "platform/directdraw/glyphs.h"

#include <algorithm>

namespace directdraw::glyphs {

const Glyph& Font::GlyphFor(char c) const noexcept {
  const auto code = static_cast<unsigned char>(c);
  const std::size_t i = code - kFirstPrintable;
  return code >= kFirstPrintable && i < kPrintableCount ? table_->glyphs[i]
                                                        : table_->glyphs[kMissingGlyph];
}

std::int64_t Font::TextWidth(std::string_view text) const noexcept {
  std::int64_t width = 0;
  for (const char c : text) width += GlyphFor(c).advance;
  return width;
}

void Font::DrawText(const pixels::View& dst, std::int32_t x, std::int32_t y, std::string_view text,
                    std::uint16_t colour) const noexcept {
  const FontTable& table = *table_;
  // 64-bit positions: no sum of a coordinate and an offset or advance can overflow.
  const std::int64_t top = y;
  if (top + table.inkBottom <= 0 || top + table.inkTop >= dst.height) return;
  std::int64_t pen = x;
  for (const char c : text) {
    // Advances are never negative, so once the ink starts past the right edge nothing more shows.
    if (pen + table.inkLeft >= dst.width) return;
    const Glyph& glyph = GlyphFor(c);
    for (const Span& span : table.spans.subspan(glyph.firstSpan, glyph.spanCount)) {
      const std::int64_t row = top + span.row;
      if (row < 0 || row >= dst.height) continue;
      const std::int64_t left = std::max<std::int64_t>(pen + span.column, 0);
      const std::int64_t right = std::min<std::int64_t>(pen + span.column + span.length, dst.width);
      std::uint16_t* out = dst.pixels + row * dst.pitch;
      for (std::int64_t column = left; column < right; ++column) out[column] = colour;
    }
    pen += glyph.advance;
  }
}

}  // namespace directdraw::glyphs
