#include "tools/glyphs/raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/directdraw/glyphs.h"

namespace glyphtool {
namespace {

using directdraw::glyphs::kFirstPrintable;
using directdraw::glyphs::kGlyphCount;
using directdraw::glyphs::kMissingGlyph;

struct LibraryDeleter {
  void operator()(FT_Library library) const noexcept { FT_Done_FreeType(library); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const noexcept { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

// Coverage from 128 of 255 up counts as covered: at least half the pixel.
constexpr unsigned char kCoverageThreshold = 128;

[[noreturn]] void FailFreeType(const std::string& what, FT_Error error) {
  std::string message = "font: " + what + ": FreeType error " + std::to_string(error);
  if (const char* text = FT_Error_String(error)) message += std::string(" (") + text + ")";
  throw std::runtime_error(message);
}

std::string DescribeCharacter(std::size_t code) {
  return "the glyph of character '" + std::string(1, static_cast<char>(code)) + "' (" +
         std::to_string(code) + ")";
}

// Whole pixels, rounded up, of a 26.6 fixed-point distance.
std::int32_t CeilPixels(FT_Pos distance) {
  return static_cast<std::int32_t>((distance + 63) >> 6);
}

}  // namespace

Raster Rasterise(std::span<const unsigned char> file, std::int32_t pixelSize) {
  if (pixelSize < 1 || pixelSize > kMaxPixelSize) {
    throw std::invalid_argument("font: pixel size " + std::to_string(pixelSize) +
                                " is outside 1.." + std::to_string(kMaxPixelSize));
  }
  if (file.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) {
    throw std::invalid_argument("font: file of " + std::to_string(file.size()) +
                                " bytes is too large");
  }

  FT_Library rawLibrary = nullptr;
  if (const FT_Error error = FT_Init_FreeType(&rawLibrary)) FailFreeType("cannot start", error);
  const LibraryPtr library(rawLibrary);

  FT_Face rawFace = nullptr;
  if (const FT_Error error = FT_New_Memory_Face(library.get(), file.data(),
                                                static_cast<FT_Long>(file.size()), 0, &rawFace)) {
    FailFreeType("cannot read the font file (" + std::to_string(file.size()) + " bytes)", error);
  }
  const FacePtr face(rawFace);

  if (const FT_Error error = FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixelSize))) {
    FailFreeType("cannot set the pixel size " + std::to_string(pixelSize), error);
  }
  Raster raster;
  raster.pixelSize = pixelSize;
  raster.ascent = CeilPixels(face->size->metrics.ascender);
  raster.descent = CeilPixels(-face->size->metrics.descender);
  raster.glyphs.resize(kGlyphCount);

  for (std::size_t i = 0; i < kGlyphCount; ++i) {
    const bool missing = i == kMissingGlyph;
    const std::size_t code = kFirstPrintable + i;
    const std::string what =
        missing ? std::string("the missing-glyph box") : DescribeCharacter(code);
    // Index 0 is the font's missing-glyph box, also used for printable characters the font lacks.
    const FT_UInt index = missing ? 0 : FT_Get_Char_Index(face.get(), static_cast<FT_ULong>(code));

    // Hinting for monochrome output snaps stems and edges to whole pixels, so thresholding the
    // grey coverage afterwards gives clean, even strokes.
    if (const FT_Error error = FT_Load_Glyph(face.get(), index, FT_LOAD_TARGET_MONO)) {
      FailFreeType("cannot load " + what, error);
    }
    const FT_GlyphSlot slot = face->glyph;
    if (const FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) {
      FailFreeType("cannot render " + what, error);
    }
    ++raster.renderedGlyphs;

    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.rows > 0 && (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY ||
                            bitmap.pitch < static_cast<int>(bitmap.width))) {
      throw std::runtime_error("font: " + what + " was rendered in an unexpected bitmap format");
    }
    if (slot->advance.x < 0) {
      throw std::runtime_error("font: " + what + " has a negative advance");
    }

    Glyph& glyph = raster.glyphs[i];
    glyph.advance = static_cast<std::int32_t>((slot->advance.x + 32) >> 6);
    const auto width = static_cast<std::int32_t>(bitmap.width);
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(bitmap.rows); ++r) {
      const unsigned char* coverage = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
      const std::int32_t row = raster.ascent - slot->bitmap_top + r;
      for (std::int32_t c = 0; c < width;) {
        if (coverage[c] < kCoverageThreshold) {
          ++c;
          continue;
        }
        const std::int32_t start = c;
        while (c < width && coverage[c] >= kCoverageThreshold) ++c;
        glyph.spans.push_back({row, slot->bitmap_left + start, c - start});
      }
    }
  }

  bool any = false;
  for (const Glyph& glyph : raster.glyphs) {
    for (const Span& span : glyph.spans) {
      if (!any) {
        raster.inkTop = std::numeric_limits<std::int32_t>::max();
        raster.inkBottom = std::numeric_limits<std::int32_t>::min();
        raster.inkLeft = std::numeric_limits<std::int32_t>::max();
        any = true;
      }
      raster.inkTop = std::min(raster.inkTop, span.row);
      raster.inkBottom = std::max(raster.inkBottom, span.row + 1);
      raster.inkLeft = std::min(raster.inkLeft, span.column);
    }
  }
  return raster;
}

namespace {

// A comment naming glyph i of the table; never ends in a backslash, which would continue it.
std::string GlyphComment(std::size_t i) {
  if (i == kMissingGlyph) return "the missing-glyph box";
  const std::size_t code = kFirstPrintable + i;
  return std::to_string(code) + " '" + std::string(1, static_cast<char>(code)) + "'";
}

}  // namespace

void WriteTable(std::ostream& out, const Raster& raster, std::string_view fontName) {
  if (raster.glyphs.size() != kGlyphCount) {
    throw std::invalid_argument("glyph table: " + std::to_string(raster.glyphs.size()) +
                                " glyphs, not " + std::to_string(kGlyphCount));
  }
  std::size_t spanCount = 0;
  for (const Glyph& glyph : raster.glyphs) spanCount += glyph.spans.size();
  if (spanCount > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("glyph table: too many spans");
  }

  out << "// Generated by orvane_glyphs (tools/glyphs) from " << fontName << " at "
      << raster.pixelSize << " pixels per em; do not edit.\n"
      << "// Each glyph is the pixels FreeType covers by at least half, as spans {row, column, "
         "length}.\n"
      << "#include \"platform/directdraw/glyphs.h\"\n\n"
      << "namespace directdraw::glyphs {\n";
  if (spanCount > 0) {
    out << "namespace {\n\n"
        << "constexpr Span kSpans[" << spanCount << "] = {\n";
    for (std::size_t i = 0; i < kGlyphCount; ++i) {
      const std::vector<Span>& spans = raster.glyphs[i].spans;
      if (spans.empty()) continue;
      out << "    // " << GlyphComment(i) << "\n";
      for (const Span& span : spans) {
        out << "    {" << span.row << ", " << span.column << ", " << span.length << "},\n";
      }
    }
    out << "};\n\n"
        << "}  // namespace\n";
  }
  out << "\n"
      << "constinit const FontTable ui_font_table{\n"
      << "    .pixelSize = " << raster.pixelSize << ",\n"
      << "    .ascent = " << raster.ascent << ",\n"
      << "    .descent = " << raster.descent << ",\n"
      << "    .inkTop = " << raster.inkTop << ",\n"
      << "    .inkBottom = " << raster.inkBottom << ",\n"
      << "    .inkLeft = " << raster.inkLeft << ",\n"
      << "    .renderedGlyphs = " << raster.renderedGlyphs << ",\n"
      << "    // {firstSpan, spanCount, advance}\n"
      << "    .glyphs = {{\n";
  std::size_t first = 0;
  for (std::size_t i = 0; i < kGlyphCount; ++i) {
    const Glyph& glyph = raster.glyphs[i];
    out << "        {" << first << ", " << glyph.spans.size() << ", " << glyph.advance << "},  // "
        << GlyphComment(i) << "\n";
    first += glyph.spans.size();
  }
  out << "    }},\n"
      << "    .spans = " << (spanCount > 0 ? "kSpans" : "{}") << ",\n"
      << "};\n\n"
      << "}  // namespace directdraw::glyphs\n";
}

}  // namespace glyphtool
