// Leaving the game while the real network thread is stuck in its quit phase: the game still
// ends at once with status 0, with the settings saved and the temporary course files gone,
// and without running the static destructors that the thread's teardown would still use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/hole/course_table.h"
#include "core/settings.h"
#include "online/net_state.h"
#include "online/network_thread.h"
#include "online/session_control.h"
#include "online/session_phases.h"

namespace {

std::atomic<bool> thread_held{false};

// Holds the network thread once it enters its quit phase, as a thread stuck in the network is.
void hold_in_quit_phase(int phase) {
  if (phase != LEAVE) return;
  thread_held = true;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// A static destructor that runs while the thread is still held: the destructors the thread's
// teardown would use next (the course receiver, the room's members) have run as well.
struct DestructorsUnderTheThread {
  ~DestructorsUnderTheThread() {
    if (thread_held) {
      std::fputs("static destructors ran under the stuck network thread\n", stderr);
      std::abort();
    }
  }
} destructors_under_the_thread;

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

void touch(const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

TEST(StuckExit, AStuckNetworkThreadLeavesTheGameWithStatusZeroAndItsSettingsSaved) {
  char folder_template[] = "/tmp/zembrook_stuck_exit_XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const std::string temp = folder + "/temp";
  ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
  const std::string hole = temp + "/hole_1.hol";
  touch(hole);

  // The child is forked, so it sees the folder made above.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        settings.launch_directory = folder;
        std::snprintf(course_table.course_folder, PATH_SIZE, "%s", folder.c_str());
        std::snprintf(course_table.course_hole_path[0], PATH_SIZE, "%s", hole.c_str());
        course_table.course_hole_count = 1;
        std::snprintf(net_link.server_host_entry, HOST_TEXT_SIZE, "127.0.0.1");
        phase_observer = hold_in_quit_phase;
        net_link.start_request = 1;
        run_network_housekeeping(nullptr);
        // Leaving must end the program within 4 s of its start, however slow the session's
        // start was.
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::seconds(4));
          std::fputs("still running 4 s after leaving\n", stderr);
          _exit(3);
        }).detach();
        // As the window's close button and the menu's Exit leave the game.
        end_network_session_at_exit();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("Sanitizer")));

  EXPECT_TRUE(exists(folder + "/Config.glf")) << "the settings were not saved";
  EXPECT_FALSE(exists(hole)) << "the temporary course files were left behind";
  EXPECT_FALSE(exists(temp)) << "the temporary course folder was left behind";
  std::remove((folder + "/Config.glf").c_str());
  std::remove(hole.c_str());
  rmdir(temp.c_str());
  rmdir(folder.c_str());
}

}  // namespace
