// Frame pacing on the monotonic clock.
#include "platform/frame_timer.h"

#include <chrono>
#include <thread>

FrameClock frame_clock;

namespace {

class SteadyTickSource : public TickSource {
 public:
  // now() counts in nanoseconds, so the frequency is a billion ticks a second.
  std::uint64_t frequency() const override { return 1000000000ull; }
  std::uint64_t now() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  void sleep_for(std::uint64_t ticks) override { std::this_thread::sleep_for(std::chrono::nanoseconds(ticks)); }
};

}  // namespace

TickSource& steady_tick_source() {
  static SteadyTickSource source;
  return source;
}

void start_frame_clock(FrameClock& clock, TickSource& source) {
  clock.uses_performance_counter = true;
  // At this frequency, 1000000000 / 60 = 16666666.67, which is truncated to 16666666 ticks per
  // frame.
  clock.ticks_per_frame = static_cast<std::uint32_t>(static_cast<double>(source.frequency()) / 60.0);
  clock.next_tick = source.now();
}

void wait_for_next_frame(FrameClock& clock, TickSource& source) {
  // At nanosecond ticks, the margin is 1000000.
  const std::uint64_t spin_margin = source.frequency() / 1000;  // about a millisecond
  std::uint64_t reading = source.now();
  // Sleeping most of the wait keeps the pacing while sparing a processor core.
  if (reading + spin_margin < clock.next_tick) source.sleep_for(clock.next_tick - spin_margin - reading);
  // Because sleep_for may return early, the spin covers whatever is left and ends strictly past
  // next_tick.
  while ((reading = source.now()) <= clock.next_tick) {
  }
  // If the frame is late, for example a reading of 5000 against a next_tick of 900, the next
  // target becomes 5000 + ticks_per_frame.
  clock.next_tick = reading + clock.ticks_per_frame;
}

// The steady clock does not jump when the system time is changed.
long long wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
