// Hole files from strangers: whatever a file holds, reading it, building its geometry,
// drawing it and stepping the balls over it stays inside every table (run under ASan).
#include <gtest/gtest.h>
#include <ode/ode.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "core/frame_loop.h"
#include "core/flow/game_flow.h"
#include "core/physics/hole_geometry.h"
#include "core/hole/hole_model.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "failing_test.h"
#include "game_driver.h"
#include "gl_context.h"

namespace {

// A hole file of random tokens: kinds across and beyond every code, heights and rail
// values far outside their ranges, and a tee anywhere.
std::string random_hole_text(std::mt19937& random) {
  std::uniform_int_distribution<int> height(-40, 60), kind(-320, 320), rails(-10, 300), pick(0, 9);
  std::string text;
  for (int cell = 0; cell < GRID_SIZE * GRID_SIZE; ++cell) {
    int k = pick(random) < 5 ? kind(random) : -1 - pick(random);
    text += std::to_string(height(random)) + "*" + std::to_string(k) + "*" + std::to_string(rails(random)) + "*";
  }
  text += std::to_string(height(random)) + "*" + std::to_string(cell_corner(pick(random) * 5)) + "*" +
          std::to_string(cell_corner(pick(random) * 5)) + "*Default";
  return text;
}

TEST(HostileHole, RandomHolesReadBuildDrawAndStepSafely) {
  // A copy of the run folders: whatever the game writes stays out of the build.
  std::string dir = make_game_directory();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(chdir(dir.c_str()), 0);
  settings.sound_on = 0;
  GlWindow window(600, 450, "hostile hole");
  start_game_in_window();
  game_flow.title_frame = 0;
  game_flow.intro_sound_pending = 0;
  game_flow.sounds_pending = 0;

  std::mt19937 random(20261214);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::string path = dir + "/hole.top";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::string text = random_hole_text(random);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);

    ASSERT_TRUE(read_hole_file(path.c_str()));
    build_hole_geometry();
    reset_balls();
    score_board.player_count = 2;
    score_board.current_player = 1 + round % 2;
    // A few frames draw the hole and step the balls over it; more frames only repeat that
    // (and would make the test slow on a loaded machine).
    for (int frame = 0; frame < 5; ++frame) display_frame();

    for (int ball = 0; ball < BALL_COUNT; ++ball) {
      const dReal* p = dBodyGetPosition(physics.ball_body[ball]);
      EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << "ball " << ball;
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_PLAIN_TEST_FOR_EXIT_STATUS(HostileHole)
