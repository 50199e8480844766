// Frame pacing against a scripted clock.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/frame_timer.h"

namespace {

// A clock that advances by `step` on every reading and records the sleeps asked for.
class ScriptedClock : public TickSource {
 public:
  std::uint64_t time = 1000000, step = 1000;
  std::vector<std::uint64_t> sleeps;
  std::uint64_t frequency() const override { return 1000000; }  // microseconds
  std::uint64_t now() override { return time += step; }
  void sleep_for(std::uint64_t ticks) override {
    sleeps.push_back(ticks);
    time += ticks;
  }
};

TEST(FramePacing, FramesAreAtLeastOneSixtiethApart) {
  ScriptedClock clock;
  FrameClock frame;
  start_frame_clock(frame, clock);
  EXPECT_EQ(frame.ticks_per_frame, 16666u);
  std::uint64_t previous_end = 0;
  for (int i = 0; i < 5; ++i) {
    wait_for_next_frame(frame, clock);
    std::uint64_t end = frame.next_tick - frame.ticks_per_frame;
    if (i > 0) {
      EXPECT_GE(end - previous_end, 16666u);
    }
    previous_end = end;
  }
  // Most of each wait is slept, not spun.
  ASSERT_FALSE(clock.sleeps.empty());
  EXPECT_GT(clock.sleeps.back(), 10000u);
}

TEST(FramePacing, ALateFrameIsNotMadeUp) {
  ScriptedClock clock;
  FrameClock frame;
  start_frame_clock(frame, clock);
  clock.time += 100000;  // a frame that took six frame lengths
  wait_for_next_frame(frame, clock);
  EXPECT_EQ(frame.next_tick, clock.time + frame.ticks_per_frame);
  EXPECT_TRUE(clock.sleeps.empty());
}

// The game's own clock: two paced frames take at least one frame length of real time, and
// the wall clock of the banners sees that time pass.
TEST(FramePacing, TheRealClockHoldsEachFrameForItsLength) {
  TickSource& source = steady_tick_source();
  FrameClock frame;
  start_frame_clock(frame, source);
  EXPECT_EQ(frame.ticks_per_frame, 1000000000u / 60);
  const auto start = std::chrono::steady_clock::now();
  const long long wall = wall_clock_ms();
  wait_for_next_frame(frame, source);
  wait_for_next_frame(frame, source);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(16666));
  EXPECT_GE(wall_clock_ms() - wall, 16);
}

}  // namespace
