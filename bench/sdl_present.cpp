// The SDL2 driver's copy of a flipped frame to the screen, beside the copy floor.
//
// ours/sdl_present/direct, /direct_unchanged and /renderer: Present without waiting, on SDL's
// offscreen video driver (no display needed; its window pixels are 32-bit XRGB), with
// ORVANE_WINDOWED=1 so the window is the display's own size and the frame goes unscaled. direct
// is the driver's own choice there (no hardware renderer: it writes the window's pixels itself),
// with frames that differ in every pixel one after the other, so each present sends the whole
// frame; direct_unchanged presents one frame again and again, which sends nothing; renderer asks
// SDL for a renderer and goes through its streaming texture, as the driver does where a renderer
// draws in hardware.
//
// ours/damage/unchanged, /ships and /everything: the damage finder alone on frames that
// alternate with a frame of no change, orvane2's two ship squares changed, or every pixel
// changed.
//
// ours/frame_scaler/...: the part of a direct Present that scales the frame into a window's
// pixels, in memory, for screens the offscreen driver cannot stand in for: a 16-bit screen
// unscaled, and full screens of 1024 x 600 and 1920 x 1080 (32-bit, the display fitted), each
// with a frame whose every row differs from the one above; and the 1920 x 1080 screen with a
// frame of the program's make-up (_backdrop: most rows the plain backdrop).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "bench/kit.h"
#include "platform/drivers/sdl/sdl.h"
#include "platform/drivers/shared/damage.h"
#include "platform/drivers/shared/frame_scaler.h"

namespace bench {
namespace {

void SdlPresent(benchmark::State& state, const char* renderer, bool unchanged) {
  try {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ORVANE_WINDOWED", "1", 1);
    if (renderer != nullptr) {
      setenv("SDL_RENDER_DRIVER", renderer, 1);
    } else {
      unsetenv("SDL_RENDER_DRIVER");
    }
    std::unique_ptr<drivers::Video> video = drivers::sdl::OpenVideo({});
    video->CreateWindow({"Orvane Demo", 312, 213, 0, false, false});
    video->SetExclusive(true);
    video->SetMode(kScreenWidth, kScreenHeight);
    // Two frames that differ in every pixel, one after the other (the backdrop stepping every
    // pass); with `unchanged` one frame again and again (a still picture).
    const std::vector<std::uint16_t> frames[] = {std::vector<std::uint16_t>(kScreenPixels, 0x1234),
                                                 std::vector<std::uint16_t>(kScreenPixels, 0x4321)};
    std::size_t next = 0;
    for (auto _ : state) {
      video->Present({frames[next].data(), kScreenWidth, kScreenHeight, kScreenWidth}, false);
      if (!unchanged) next ^= 1;
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// The frames a damage finder compares: before, and after a change of one kind.
enum class Change { None, Ships, Everything };

void FindDamage(benchmark::State& state, Change change) {
  std::vector<std::uint16_t> before(kScreenPixels, 0x0010);
  std::vector<std::uint16_t> after = before;
  if (change == Change::Ships) {
    for (const Long left : kOrvane2Sprites) {
      for (Long y = left; y < left + kSpriteSize; ++y) {
        std::fill_n(after.begin() + y * kScreenWidth + left, kSpriteSize, 0x7BEF);
      }
    }
  }
  if (change == Change::Everything) std::fill(after.begin(), after.end(), 0x0011);
  drivers::Damage damage;
  damage.Reset(kScreenWidth, kScreenHeight);
  const std::vector<std::uint16_t>* frames[] = {&before, &after};
  std::size_t next = 0;
  std::size_t rects = 0;
  for (auto _ : state) {
    rects += damage.Find({frames[next]->data(), kScreenWidth, kScreenHeight, kScreenWidth}).size();
    next ^= 1;
  }
  benchmark::DoNotOptimize(rects);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
}

struct Screen {
  const char* name;
  int width, height;  // where the display goes on it
  drivers::FrameScaler::Format format;
  bool backdrop;  // the program's make-up; else every row different from the one above
};

// A frame to scale. The program's make-up: a flat backdrop with four lines of text (12 rows of
// 300 varied pixels each, from x 100) and orvane2's two ship squares of varied pixels. Else a
// frame whose every row differs from the one above, which the scaler must convert row by row.
std::vector<std::uint16_t> ScaleFrame(bool backdrop) {
  std::vector<std::uint16_t> varied(kScreenPixels);
  for (std::size_t i = 0; i < varied.size(); ++i) {
    varied[i] = static_cast<std::uint16_t>(i * 2654435761u >> 9);
  }
  if (!backdrop) return varied;
  std::vector<std::uint16_t> frame(kScreenPixels, 0x0010);
  const auto copy = [&](Long left, Long top, Long width, Long height) {
    for (Long y = top; y < top + height; ++y) {
      std::copy_n(varied.begin() + y * kScreenWidth + left, width,
                  frame.begin() + y * kScreenWidth + left);
    }
  };
  for (const Long top : {100, 120, 140, 160}) copy(100, top, 300, 12);
  for (const Long left : kOrvane2Sprites) copy(left, left, kSpriteSize, kSpriteSize);
  return frame;
}

void Scale(benchmark::State& state, Screen screen) {
  drivers::FrameScaler scaler;
  scaler.Configure(kScreenWidth, kScreenHeight, screen.width, screen.height, screen.format);
  const int pitch = screen.width * screen.format.bytesPerPixel;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * screen.height);
  const std::vector<std::uint16_t> frame = ScaleFrame(screen.backdrop);
  for (auto _ : state) {
    scaler.Scale({frame.data(), kScreenWidth, kScreenHeight, kScreenWidth}, pixels.data(), pitch);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScreenBytes));
}

}  // namespace

void RegisterSdlPresent() {
  benchmark::RegisterBenchmark("ours/sdl_present/direct", SdlPresent, nullptr, false)
      ->UseRealTime();
  benchmark::RegisterBenchmark("ours/sdl_present/direct_unchanged", SdlPresent, nullptr, true)
      ->UseRealTime();
  benchmark::RegisterBenchmark("ours/sdl_present/renderer", SdlPresent, "opengles2", false)
      ->UseRealTime();
  for (const auto& [name, change] :
       {std::pair{"unchanged", Change::None}, std::pair{"ships", Change::Ships},
        std::pair{"everything", Change::Everything}}) {
    benchmark::RegisterBenchmark((std::string("ours/damage/") + name).c_str(), FindDamage, change)
        ->UseRealTime();
  }
  constexpr drivers::FrameScaler::Format kRgb565{2, 0xF800, 0x07E0, 0x001F, 0};
  constexpr drivers::FrameScaler::Format kXrgb{4, 0xFF0000, 0xFF00, 0xFF, 0};
  for (const Screen screen : {Screen{"rgb565_640x480", 640, 480, kRgb565, false},
                              Screen{"xrgb_640x480", 640, 480, kXrgb, false},
                              Screen{"xrgb_800x600", 800, 600, kXrgb, false},
                              Screen{"xrgb_1440x1080", 1440, 1080, kXrgb, false},
                              Screen{"xrgb_1440x1080_backdrop", 1440, 1080, kXrgb, true}}) {
    benchmark::RegisterBenchmark((std::string("ours/frame_scaler/") + screen.name).c_str(), Scale,
                                 screen)
        ->UseRealTime();
  }
}

}  // namespace bench
