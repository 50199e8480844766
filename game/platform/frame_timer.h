// Frame pacing on the monotonic clock: sixty frames a second, measured from the end of each wait.
#pragma once

#include <cstdint>

// Set up on the first frame, then only advanced; lives for the whole run.
struct FrameClock {
  bool first_frame_done = false;
  bool uses_performance_counter = false;
  std::uint32_t ticks_per_frame = 0;
  std::uint64_t next_tick = 0;
};

// The clock the pacing reads; tests replace it.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual std::uint64_t frequency() const = 0;  // ticks per second
  virtual std::uint64_t now() = 0;
  // Sleeps for about `ticks`; may return early.
  virtual void sleep_for(std::uint64_t ticks) = 0;
};

// std::chrono::steady_clock in nanoseconds.
TickSource& steady_tick_source();

extern FrameClock frame_clock;

// First frame: ticks_per_frame := frequency / 60 (truncated), next_tick := now.
void start_frame_clock(FrameClock& clock, TickSource& source);
// Waits until the clock passes next_tick (sleeping until about a millisecond before it,
// then spinning), then next_tick := that reading + ticks_per_frame. A late frame is not made up.
void wait_for_next_frame(FrameClock& clock, TickSource& source);
// Wall-clock milliseconds since an arbitrary start, for timers that must not count CPU time.
long long wall_clock_ms();
