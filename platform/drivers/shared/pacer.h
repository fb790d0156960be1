// The pacing of waited presents, for video drivers whose presentation does not wait for the
// display's refresh by itself (or only claims to).
#pragma once

#include <chrono>

namespace drivers {

// Holds waited presents to the display's refresh where the renderer's vsync does not: such a
// present returns at the next tick of a steady grid of refresh periods, so a loop never runs
// faster than the display, however fast it draws.
class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  // After a waited present. vsync: the renderer says its presents wait for the refresh. Returns
  // whether they do: every run of kRun presents is timed, and one quicker than 97% of its
  // refreshes (a virtual display, a renderer that only claims vsync) shows they do not. A single
  // present back in under half a period is held to the grid at once.
  bool Wait(Clock::duration period, bool vsync);

 private:
  static constexpr int kRun = 30;
  int runFrames_ = 0;
  Clock::time_point runStart_;
  bool started_ = false;
  Clock::time_point last_;
  bool gridSet_ = false;
  Clock::time_point origin_;
  Clock::duration period_{};
};

}  // namespace drivers
