// Frame loading as the real executables do it: names, order, colour keys, one surface each, and
// a frame that is missing from the executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/support/program_run.h"

namespace {

using orvane_test::ProgramRun;
using orvane_test::RunProgram;

// One frame load read off the trace: the resource name and the surface number the load reported
// after "ok #".
struct Load {
  std::string name;
  int surface;
};

// Only lines matching the whole successful 60 by 60 load, with both fields filled, count; a failed
// load ends in "-> fail" and is skipped. A name over 31 characters stops the match at the closing
// quote.
std::vector<Load> LoadsOf(const ProgramRun& run) {
  std::vector<Load> loads;
  for (const std::string& line : run.trace) {
    char name[32];
    int surface = 0;
    if (std::sscanf(
            line.c_str(),
            "DirectDraw7.CreateSurfaceFromResource(\"\", \"%31[^\"]\", {flags=7, height=60, "
            "width=60, caps=64}) -> ok #%d",
            name, &surface) == 2) {
      loads.push_back({name, surface});
    }
  }
  return loads;
}

struct ProgramCase {
  const char* program;
  int sprites;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
  *os << c.program;
}

class Loading : public testing::TestWithParam<ProgramCase> {};

TEST_P(Loading, EverySpriteLoadsItsOwn40FramesInOrderWithKey0) {
  const ProgramCase& c = GetParam();
  const ProgramRun run = RunProgram(c.program, {.keys = "hold 1 ESC\n"});
  ASSERT_EQ(run.status, 0) << run.error;
  const std::vector<Load> loads = LoadsOf(run);
  // Forty frames per sprite: 40 loads for orvane, 80 for orvane2.
  ASSERT_EQ(loads.size(), static_cast<std::size_t>(40 * c.sprites));
  std::set<int> surfaces;
  for (std::size_t i = 0; i < loads.size(); ++i) {
    // Sprites load one after another, each from vegan0 to vegan39; for example, load 41 must be
    // vegan1.
    EXPECT_EQ(loads[i].name, "vegan" + std::to_string(i % 40));
    surfaces.insert(loads[i].surface);
    // Each new surface gets its colour key before the next is made.
    const int at = run.Find("DirectDrawSurface7#" + std::to_string(loads[i].surface) + ".");
    ASSERT_GE(at, 0);
    EXPECT_EQ(run.trace[static_cast<std::size_t>(at)],
              "DirectDrawSurface7#" + std::to_string(loads[i].surface) +
                  ".SetColorKey(8, {low=0, high=0}) -> ok");
  }
  // The set holds each surface number once, so equal sizes mean no two loads share a surface.
  EXPECT_EQ(surfaces.size(), loads.size()) << "distinct surfaces";
  // The set is ordered, so this is the lowest frame surface; numbers 1 and 2 belong to surfaces
  // made before the frames.
  EXPECT_EQ(*surfaces.begin(), 3);
  // The text also starts every resource load line, so the count is one plain CreateSurface plus 40
  // per sprite: 41 for orvane, 81 for orvane2.
  EXPECT_EQ(run.Count("DirectDraw7.CreateSurface"), 1 + 40 * c.sprites);
  // Frames stop at vegan39.
  EXPECT_EQ(run.Find("DirectDraw7.CreateSurfaceFromResource(\"\", \"vegan40\""), -1);
}

INSTANTIATE_TEST_SUITE_P(Programs, Loading,
                         testing::Values(ProgramCase{"orvane", 1}, ProgramCase{"orvane2", 2}),
                         [](const auto& p) { return std::string(p.param.program); });

TEST(Loading, AFrameMissingFromTheExecutableEndsBeforeTheFirstPass) {
  const ProgramRun run = RunProgram("orvane2_without_vegan17", {.keys = "hold 1 ESC\n"});
  EXPECT_EQ(run.status, 1) << run.error;
  EXPECT_EQ(run.error, "") << "no message";
  // Frames 0 to 16 load; the seventeenth load, vegan17, fails and is not counted.
  EXPECT_EQ(LoadsOf(run).size(), 17u) << "frames 0 to 16 of sprite 0";
  EXPECT_GE(
      run.Find("DirectDraw7.CreateSurfaceFromResource(\"\", \"vegan17\", {flags=7, height=60, "
               "width=60, caps=64}) -> fail"),
      0);
  EXPECT_EQ(run.Count("DirectInputDevice.GetDeviceStateKeyboard"), 0) << "no pass";
  EXPECT_EQ(run.Count("DirectDrawSurface7#2.Blt"), 0) << "nothing drawn";
  // Surfaces 1 and 2 plus the 17 loaded frames make 19, and each is released exactly once.
  for (int surface = 1; surface <= 19; ++surface) {
    EXPECT_EQ(run.Count("DirectDrawSurface7#" + std::to_string(surface) + ".Release() -> 0"), 1)
        << "surface " << surface;
  }
  EXPECT_EQ(run.Count("DirectDraw7.SetCooperativeLevel(1, 8) -> ok"), 1) << "display given back";
  EXPECT_EQ(run.trace.back(), "Runtime.End(1)");
}

}  // namespace
