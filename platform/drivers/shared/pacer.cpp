/*
 * Times runs of presents to judge the renderer's vsync, and holds untrusted or too-quick presents
 * until the next tick of a grid anchored at origin_.
 */
#include "platform/drivers/shared/pacer.h"

#include <thread>

namespace drivers {

bool Pacer::Wait(Clock::duration period, bool vsync) {
  const Clock::time_point now = Clock::now();
  bool trusted = vsync;
  if (vsync) {
    if (runFrames_ == kRun) {
      trusted = now - runStart_ >= period * kRun * 97 / 100;
      runFrames_ = 0;
    }
    if (runFrames_++ == 0) runStart_ = now;
  }
  if (!trusted || !started_ || now - last_ < period / 2) {
    if (!gridSet_ || period != period_) {
      origin_ = now;
      period_ = period;
      gridSet_ = true;
    }
    // Whole periods elapsed plus one: origin 0, period 16 ms, now 40 ms sleeps until 48 ms.
    std::this_thread::sleep_until(origin_ + ((now - origin_) / period_ + 1) * period_);
  }
  started_ = true;
  last_ = Clock::now();
  return trusted;
}

}  // namespace drivers
