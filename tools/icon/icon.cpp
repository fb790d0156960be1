// The desktop icon: the ship of one committed frame bitmap as a square PNG with a transparent
// background, for the hicolor icon theme.
//
//   orvane_icon FRAME.bmp SIZE OUTPUT.png
//
// FRAME.bmp is an uncompressed 8-bit palette bitmap as tools/framegen draws them: palette
// entry 0 is the background, which becomes transparent. The ship (every other pixel) is cut out
// with a margin of 1/16 on each side, centred in a square, and scaled to SIZE x SIZE (16 to 1024)
// by area sampling: each icon pixel is the average of the frame pixels it covers, its opacity
// the share of them that are ship. The PNG is 8-bit RGBA, written with libpng.
// Exit status: 0, or 1 with one line on standard error; no partial OUTPUT is left.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> index;    // top row first
  std::vector<std::uint8_t> palette;  // 256 x (R, G, B)
};

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
  return value;
}

Frame ReadFrame(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Fault(file + ": cannot read: " + std::strerror(errno));
  const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  const auto bad = [&](const std::string& why) { return Fault(file + ": " + why); };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') throw bad("not a bitmap file");
  const std::uint32_t offset = Le(b, 10, 4);
  const std::uint32_t header = Le(b, 14, 4);
  const auto width = static_cast<std::int32_t>(Le(b, 18, 4));
  const auto rawHeight = static_cast<std::int32_t>(Le(b, 22, 4));
  const std::uint32_t bits = Le(b, 28, 2);
  const std::uint32_t compression = Le(b, 30, 4);
  std::uint32_t colours = Le(b, 46, 4);
  if (colours == 0) colours = 256;
  if (bits != 8 || compression != 0) throw bad("not an uncompressed 8-bit bitmap");
  if (width <= 0 || width > 4096 || rawHeight == 0 || rawHeight < -4096 || rawHeight > 4096 ||
      colours > 256) {
    throw bad("sizes out of range");
  }
  Frame frame;
  frame.width = width;
  frame.height = rawHeight < 0 ? -rawHeight : rawHeight;
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
  const std::size_t paletteAt = 14 + std::size_t{header};
  if (paletteAt + 4 * std::size_t{colours} > b.size() ||
      offset + stride * static_cast<std::size_t>(frame.height) > b.size()) {
    throw bad("truncated");
  }
  frame.palette.assign(256 * 3, 0);
  for (std::size_t i = 0; i < colours; ++i) {  // stored as B, G, R, 0
    for (std::size_t c = 0; c < 3; ++c) frame.palette[i * 3 + c] = b[paletteAt + i * 4 + 2 - c];
  }
  frame.index.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(frame.height));
  for (int y = 0; y < frame.height; ++y) {
    const int row = rawHeight < 0 ? y : frame.height - 1 - y;  // rows are bottom-up unless < 0
    std::copy_n(
        b.begin() + static_cast<std::ptrdiff_t>(offset + stride * static_cast<std::size_t>(row)),
        width, frame.index.begin() + static_cast<std::ptrdiff_t>(y) * width);
  }
  return frame;
}

// The parts of the frame's pixels [i, i + 1) that the span [from, to) covers, clipped to the
// frame; pixels outside it are background.
struct Cover {
  int pixel;
  double part;
};
std::vector<Cover> Covers(double from, double to, int side) {
  std::vector<Cover> covers;
  for (int i = std::max(0, static_cast<int>(std::floor(from)));
       i < std::min(side, static_cast<int>(std::ceil(to))); ++i) {
    const double part = std::min(to, i + 1.0) - std::max(from, static_cast<double>(i));
    if (part > 0) covers.push_back({i, part});
  }
  return covers;
}

std::vector<std::uint8_t> Icon(const Frame& frame, int size) {
  int left = frame.width, top = frame.height, right = -1, bottom = -1;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.index[static_cast<std::size_t>(y * frame.width + x)] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) throw Fault("the frame has no ship: every pixel is the background");
  const double side = std::max(right + 1 - left, bottom + 1 - top) * (1.0 + 2.0 / 16.0);
  const double x0 = (left + right + 1) / 2.0 - side / 2;
  const double y0 = (top + bottom + 1) / 2.0 - side / 2;
  const double step = side / size;

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) *
                                 4);
  for (int v = 0; v < size; ++v) {
    const auto rows = Covers(y0 + v * step, y0 + (v + 1) * step, frame.height);
    for (int u = 0; u < size; ++u) {
      const auto columns = Covers(x0 + u * step, x0 + (u + 1) * step, frame.width);
      double ship = 0;
      double sum[3] = {0, 0, 0};
      for (const Cover& row : rows) {
        for (const Cover& column : columns) {
          const std::uint8_t i =
              frame.index[static_cast<std::size_t>(row.pixel * frame.width + column.pixel)];
          if (i == 0) continue;
          const double part = row.part * column.part;
          ship += part;
          for (std::size_t c = 0; c < 3; ++c) sum[c] += part * frame.palette[i * 3u + c];
        }
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(v) * static_cast<std::size_t>(size) +
                                 static_cast<std::size_t>(u)) *
                                4];
      if (ship <= 0) continue;  // transparent black
      for (std::size_t c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>(std::lround(sum[c] / ship));
      out[3] = static_cast<std::uint8_t>(std::lround(std::min(1.0, ship / (step * step)) * 255));
    }
  }
  return rgba;
}

void WritePng(const std::string& file, const std::vector<std::uint8_t>& rgba, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    throw Fault(file + ": cannot write: " + why);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orvane_icon FRAME.bmp SIZE OUTPUT.png\n");
    return 1;
  }
  try {
    const std::string sizeText = argv[2];
    const int size = sizeText.size() <= 4 ? std::atoi(sizeText.c_str()) : 0;
    if (size < 16 || size > 1024 || std::to_string(size) != sizeText) {
      throw Fault("SIZE must be a number from 16 to 1024, not \"" + sizeText + "\"");
    }
    WritePng(argv[3], Icon(ReadFrame(argv[1]), size), size);
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "orvane_icon: %s\n", fault.what());
    return 1;
  }
  return 0;
}
