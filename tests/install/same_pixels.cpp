// same_pixels A.png B.png: whether two PNG pictures have the same size and the same pixels (read
// as 8-bit RGB), whatever their encoding.
// Exit: 0 the same; 1 they differ (one line says how); 2 one cannot be read.
#include <cstddef>
#include <cstdio>

#include "platform/drivers/shared/png.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: same_pixels A.png B.png\n");
    return 2;
  }
  drivers::RgbImage a, b;
  try {
    a = drivers::ReadPng(argv[1]);
    b = drivers::ReadPng(argv[2]);
  } catch (const drivers::PngError& error) {
    std::fprintf(stderr, "same_pixels: %s\n", error.what());
    return 2;
  }
  if (a.width != b.width || a.height != b.height) {
    std::printf("%s is %dx%d, %s is %dx%d\n", argv[1], a.width, a.height, argv[2], b.width,
                b.height);
    return 1;
  }
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) {
      ++differ;
    }
  }
  if (differ != 0) {
    std::printf("%zu of %dx%d pixels differ\n", differ, a.width, a.height);
    return 1;
  }
  return 0;
}
