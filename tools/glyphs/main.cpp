// orvane_glyphs FONT_FILE PIXEL_SIZE OUTPUT
//
// Rasterises the printable ASCII characters and the missing-glyph box of FONT_FILE at
// PIXEL_SIZE pixels per em and writes OUTPUT, the C++ source of directdraw::glyphs::
// ui_font_table. Exit status 0 when OUTPUT is written, 1 when the font cannot be rasterised or
// a file cannot be read or written (OUTPUT is then left as it was), 2 for a bad command line.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/glyphs/raster.h"

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> ReadFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) throw std::runtime_error("cannot read " + path.string() + ": " + error.message());
  if (fs::is_directory(status)) {
    throw std::runtime_error("cannot read " + path.string() + ": Is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

// Writes beside `path` and renames, so that a failed run never leaves half a source behind.
void WriteFile(const fs::path& path, const std::string& text) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw std::runtime_error("cannot write " + temporary.string());
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "orvane_glyphs: expected 3 arguments, got %d (usage: orvane_glyphs FONT_FILE "
                 "PIXEL_SIZE OUTPUT)\n",
                 argc - 1);
    return 2;
  }
  const std::string_view sizeText = argv[2];
  std::int32_t pixelSize = 0;
  const auto [end, error] =
      std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), pixelSize);
  if (error != std::errc() || end != sizeText.data() + sizeText.size()) {
    std::fprintf(stderr, "orvane_glyphs: pixel size '%s' is not a whole number\n", argv[2]);
    return 2;
  }
  try {
    const fs::path font = argv[1];
    const glyphtool::Raster raster = glyphtool::Rasterise(ReadFile(font), pixelSize);
    std::ostringstream source;
    glyphtool::WriteTable(source, raster, font.filename().string());
    WriteFile(argv[3], source.str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane_glyphs: %s\n", e.what());
    return 1;
  }
  return 0;
}
