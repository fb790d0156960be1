// orvane_frame_floor: the least a 60 Hz program with a 640 x 480 frame can cost. It wakes on a
// steady grid of 60 ticks a second, fills a 640 x 480 RGB565 frame with the tick's number, and
// sends nothing anywhere; it runs until it is killed. bench/screen_cost.sh sets every figure of
// a run beside this one's CPU time.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

int main() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kPeriod =
      std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / 60;
  std::vector<std::uint16_t> frame(640 * 480);
  const Clock::time_point start = Clock::now();
  for (std::int64_t tick = 1;; ++tick) {
    const auto value = static_cast<std::uint16_t>(tick);
    std::fill(frame.begin(), frame.end(), value);
    // Read back, so that the fill is not left out as unused.
    if (frame[static_cast<std::size_t>(tick) % frame.size()] != value) return 1;
    std::this_thread::sleep_until(start + tick * kPeriod);
  }
}
