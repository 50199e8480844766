// RakThread: the function runs on a thread of its own with its argument.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "rak_thread.h"

namespace {
struct Shared {
  std::atomic<int> value{0};
  std::thread::id ranOn;
  std::atomic<bool> done{false};
};
RAK_THREAD_DECLARATION(Work) {
  Shared* shared = static_cast<Shared*>(arguments);
  shared->ranOn = std::this_thread::get_id();
  shared->value = 42;
  shared->done = true;
  return nullptr;
}
}  // namespace

TEST(RakThread, RunsTheFunctionWithItsArgumentOnAnotherThread) {
  static Shared shared;  // outlives the detached thread
  ASSERT_EQ(RakNet::RakThread::Create(Work, &shared, -99999), 0);
  for (int i = 0; i < 10000 && !shared.done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(shared.done);
  EXPECT_EQ(shared.value, 42);
  EXPECT_NE(shared.ranOn, std::this_thread::get_id());
}
