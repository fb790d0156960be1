// orvane_bench: our drawing operations, orvane's whole pass and orvane2's start-up, each beside
// its peers. orvane's sprite set is linked in.
#include <cstdio>
#include <exception>

#include "bench/kit.h"

// main opens the platform, registers every benchmark, runs them with the summary below, and gives
// the platform back. If OpenHeadless throws, the message goes to stderr and the process exits with
// status 1 before anything is registered.
int main(int argc, char** argv) {
  try {
    // This must come first: the ours/ drawing and pass benchmarks draw on the display and read the
    // keyboard that this call sets up.
    bench::OpenHeadless();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane_bench: %s\n", e.what());
    return 1;
  }
  bench::RegisterFloors();
  bench::RegisterOurDrawing();
  bench::RegisterSdlDrawing();
  bench::RegisterPass("orvane");
  // kOrvaneSprites has one entry, so this registers sdl2/pass/sprites:1, the name the orvane pass
  // comparison below looks up.
  bench::RegisterSdlPass(bench::kOrvaneSprites);
  bench::RegisterStartups();
  bench::RegisterSdlPresent();

  // Each comparison names two registered benchmarks and is met when ours / peer is at most
  // `limit`; a limit of 0 only reports the ratio. For example, ours/fill at 300 us against
  // floor/memset at 250 us gives 1.200, within its 1.25. Counter goals read a benchmark's largest
  // peak_MiB over its repetitions. A row whose benchmarks did not both run is left out of the
  // table.
  const bench::Summary summary{
      .comparisons =
          {
              {"fill 640x480 / fill floor (memset)", "ours/fill", "floor/memset", 1.25},
              {"fill 640x480 / SDL_FillRect", "ours/fill", "sdl2/FillRect", 0},
              {"one text line / SDL2_ttf cached blit", "ours/text", "sdl2_ttf/text", 0},
              {"keyed blit 60->60 / SDL_BlitSurface", "ours/blit_keyed/60to60",
               "sdl2/BlitSurface/60to60", 0},
              {"keyed blit 60->61 / SDL_BlitScaled", "ours/blit_keyed/60to61",
               "sdl2/BlitScaled/60to61", 0.25},
              {"keyed blit 60->30 / SDL_BlitScaled", "ours/blit_keyed/60to30",
               "sdl2/BlitScaled/60to30", 0.25},
              {"flip (headless) / copy floor (memcpy)", "ours/flip", "floor/memcpy", 0},
              {"orvane pass / SDL2 pass (1 sprite)", "ours/pass/orvane", "sdl2/pass/sprites:1",
               0.25},
              {"orvane pass / fill floor (memset)", "ours/pass/orvane", "floor/memset", 4},
              {"orvane2 start-up / SDL2 start-up", "ours/startup/orvane2", "sdl2/startup", 0.75},
              {"SDL2 Present, 640x480 window / copy floor", "ours/sdl_present/direct",
               "floor/memcpy", 2},
              {"SDL2 Present, direct / via a renderer", "ours/sdl_present/direct",
               "ours/sdl_present/renderer", 0},
              {"SDL2 Present of an unchanged frame / copy floor",
               "ours/sdl_present/direct_unchanged", "floor/memcpy", 0},
              {"damage, frame unchanged / copy floor", "ours/damage/unchanged", "floor/memcpy", 0},
              {"damage, two ships changed / copy floor", "ours/damage/ships", "floor/memcpy", 0},
              {"damage, every pixel changed / copy floor", "ours/damage/everything", "floor/memcpy",
               0},
              {"scale into 16-bit 640x480 / copy floor", "ours/frame_scaler/rgb565_640x480",
               "floor/memcpy", 0},
              {"scale into 32-bit 640x480 / copy floor", "ours/frame_scaler/xrgb_640x480",
               "floor/memcpy", 0},
              {"scale into 32-bit 800x600 / copy floor", "ours/frame_scaler/xrgb_800x600",
               "floor/memcpy", 0},
              {"scale into 32-bit 1440x1080 / copy floor", "ours/frame_scaler/xrgb_1440x1080",
               "floor/memcpy", 0},
              {"scale the program's frame into 32-bit 1440x1080 / copy floor",
               "ours/frame_scaler/xrgb_1440x1080_backdrop", "floor/memcpy", 0},
          },
      .counters =
          {
              {"orvane2 headless run, peak memory", "ours/startup/orvane2", "peak_MiB", 16},
              {"SDL2 start-up peer, peak memory", "sdl2/startup", "peak_MiB", 0},
          },
  };
  // Run's status ignores the goals: only a failed benchmark, a bad flag or an unwritable summary
  // make it 1. CloseHeadless comes after Run on either status, so the platform stays open for
  // every benchmark.
  const int status = bench::Run(argc, argv, summary);
  bench::CloseHeadless();
  return status;
}
