// A headless physics world with a clean hole, clean turn state and a record of the sounds asked for.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/physics/ball_contacts.h"
#include "core/flow/game_flow.h"
#include "core/physics/hole_geometry.h"
#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "online/net_state.h"
#include "scene/objects.h"
#include "scene/view_state.h"

inline std::vector<int> recorded_sounds;
inline void record_sound(int slot) { recorded_sounds.push_back(slot); }

class PhysicsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { create_physics_world(); }

  void SetUp() override {
    settings.sound_on = 0;
    clear_hole();
    score_board = ScoreBoard{};
    result_banner = ResultBanner{};
    shot = ShotControl{};
    turn = TurnState{};
    balls = BallState{};
    game_flow = GameFlow{};
    peer_traffic = PeerTraffic{};
    bumper_flash = BumperFlash{};
    shot_clicked = false;
    animation_tick = 1;
    reset_balls();
    build_hole_geometry();
    recorded_sounds.clear();
    physics_sound_observer = record_sound;
  }

  void TearDown() override { physics_sound_observer = nullptr; }

  // Sets one cell of the grid; i and j are grid indices.
  static void set_cell(int i, int j, int kind, int height, int rails = 0) {
    hole_grid.cell_kind[i][j] = kind;
    hole_grid.height[i][j] = height;
    hole_grid.rail_flags[i][j] = rails;
  }

  static const dReal* position(int ball) { return dBodyGetPosition(physics.ball_body[ball]); }
  static const dReal* velocity(int ball) { return dBodyGetLinearVel(physics.ball_body[ball]); }

  static bool heard(int slot) {
    for (int s : recorded_sounds)
      if (s == slot) return true;
    return false;
  }

  // Steps until `done` holds or `limit` steps have run; returns the steps taken, or -1.
  template <class Done>
  static int step_until(Done done, int limit) {
    for (int k = 1; k <= limit; ++k) {
      step_ball_physics(0);
      if (done()) return k;
    }
    return -1;
  }
};
