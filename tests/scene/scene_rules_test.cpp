// The scene's pure rules: the aiming angle from the pointer, the camera, the counters,
// waiting balls, ball colours and the fixed shades.
#include <gtest/gtest.h>

#include "scene/scene_rules.h"

namespace {

struct AimCase {
  const char* where;
  float mx, my, azimuth;
  float angle, box_x, box_y;
};

// The ball is at (300, 225) in window pixels; my is counted from the top and used unturned.
TEST(AimFromPointer, FollowsThePointerByTheTable) {
  // The ball stays at this spot for every row, so each row's box values are read as the pointer's
  // offset from it.
  const float bx = 300, by = 225;
  const AimCase cases[] = {
      {"below the ball at 45", 300, 325, 45, 45, 0, 100},
      {"right of the ball at 45", 400, 225, 45, 135, 100, 0},
      {"below the ball at 135", 300, 325, 135, -45, 0, 100},
      {"on the ball (case 2 wins)", 300, 225, 45, -45, 0, 0},
      {"on the ball at 315", 300, 225, 315, -315, 0, 0},
      {"case 1, up right at 45", 400, 125, 45, 180, 100, 100},
      {"case 2, down left at 225", 200, 325, 225, 45 - 225, 100, 100},
      {"case 3, up left at 45", 200, 125, 45, 45 + 45 - 180, 100, 100},
      {"case 3 at 135 turns 180 more", 200, 125, 135, 45 + 135 - 180 - 180, 100, 100},
      {"case 4, down right at 225", 400, 325, 225, 45 + 225, 100, 100},
      {"case 4 at 315 turns 180 more", 400, 325, 315, 45 + 315 - 180, 100, 100},
      {"case 3 with a wide offset", 100, 125, 45, 63.434948f + 45 - 180, 100, 200},
  };
  // Each expectation carries the row's label, so a failing row names itself in the report.
  for (const AimCase& c : cases) {
    AimResult r = aim_from_pointer(c.mx, c.my, bx, by, c.azimuth);
    // The angle comes out of trigonometry, so it gets a tolerance of 1e-3 degrees; the box sizes
    // are compared only within EXPECT_FLOAT_EQ's four-ulp margin.
    EXPECT_NEAR(r.aim_angle, c.angle, 1e-3) << c.where;
    EXPECT_FLOAT_EQ(r.aim_box_x, c.box_x) << c.where;
    EXPECT_FLOAT_EQ(r.aim_box_y, c.box_y) << c.where;
  }
}

// Read from the table: a nonzero shot_state, a tee_state of 3 or a camera_mode of 3 each give
// follow_ball; camera_mode 1 with the rest zero gives aiming; tee_state 2 alone gives free.
TEST(CameraRule, FollowsTheBallFirstThenAimsThenStaysFree) {
  struct Case {
    int shot_state, tee_state, camera_mode;
    CameraRule rule;
  } cases[] = {
      {2, 0, 1, CameraRule::follow_ball}, {1, 0, 1, CameraRule::follow_ball}, {0, 3, 0, CameraRule::follow_ball},
      {0, 0, 3, CameraRule::follow_ball}, {0, 0, 1, CameraRule::aiming},      {0, 2, 0, CameraRule::free},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_camera_rule(c.shot_state, c.tee_state, c.camera_mode), c.rule)
        << c.shot_state << " " << c.tee_state << " " << c.camera_mode;
}

TEST(CameraRule, FreeTargetHeightEasesBackToZero) {
  // Each ease moves the value 0.5 toward zero and stops on zero: 1.2, then 0.7, then 0.2, then
  // exactly 0.
  float z = 1.2f;
  float seen[4];
  // Each value is recorded before it is eased, so seen[0] holds the untouched start.
  for (float& s : seen) {
    s = z;
    z = ease_toward_zero(z);
  }
  EXPECT_FLOAT_EQ(seen[0], 1.2f);
  EXPECT_NEAR(seen[1], 0.7f, 1e-6);
  EXPECT_NEAR(seen[2], 0.2f, 1e-6);
  EXPECT_EQ(seen[3], 0.0f);
  // The negative side mirrors the positive one: -0.8 goes to -0.3, and -0.5 lands exactly on zero
  // instead of crossing it.
  EXPECT_EQ(ease_toward_zero(-0.8f), -0.3f);
  EXPECT_EQ(ease_toward_zero(-0.5f), 0.0f);
}

TEST(AnimationCounters, BeltWrapsAndTickCycles) {
  // Starting the tick one below its top shows the wrap on the second frame.
  float scroll = 0;
  int tick = 479;
  for (int frame = 0; frame < 41; ++frame) advance_animation_counters(scroll, tick, false);
  // The belt gains about 0.0247 a frame and wraps by 1: 41 × 0.0247 = 1.0127, less 1 leaves
  // 0.0127.
  EXPECT_NEAR(scroll, 41 * 0.0247 - 1, 1e-4);
  EXPECT_EQ(tick, 40);  // 480, then 1 .. 40

  // A tick of 480 goes straight to 1, so the cycle runs from 1 to 480.
  tick = 480;
  advance_animation_counters(scroll, tick, false);
  EXPECT_EQ(tick, 1);
  // With the third argument true, a tick that is midway through its cycle goes back to 1.
  tick = 200;
  advance_animation_counters(scroll, tick, true);
  EXPECT_EQ(tick, 1);  // online: the blocks stand still
}

TEST(WaitingBallRule, PlacedOnlyOnATeeForPlayersTwoToFour) {
  // The parked cut-off lies between 2999 and 3010.
  EXPECT_TRUE(is_parked(3010));
  EXPECT_FALSE(is_parked(2999));
  EXPECT_TRUE(should_place_waiting_ball(3, 2));
  EXPECT_FALSE(should_place_waiting_ball(3, -1));  // no tee: the ball stays on its shelf
  EXPECT_FALSE(should_place_waiting_ball(1, 2));   // ball 0 goes through the tee state
  // Only players 1 to 4 count as valid; zero, negatives and numbers past 4 are refused.
  for (int p : {0, 5, -1, 100}) EXPECT_FALSE(is_valid_player(p)) << p;
  for (int p : {1, 4}) EXPECT_TRUE(is_valid_player(p)) << p;
}

TEST(BallColour, OutOfRangeAndEditorBallDrawWhite) {
  // With this table, slot 3 takes colours[0] and slot 6 takes colours[3]. Slots 4 and 5, which
  // hold 0 and 12, come back as 1, as do slot 9 and a player count of 0.
  const int colours[4] = {5, 0, 12, 11};
  struct Case {
    int slot, player_count, colour;
  } cases[] = {
      {3, 2, 5}, {3, 0, 1} /* the editor's test ball */, {4, 4, 1}, {5, 4, 1}, {6, 4, 11}, {9, 4, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ball_colour_index(c.slot, c.player_count, colours), c.colour) << c.slot << " of " << c.player_count;
}

TEST(FaceShades, WallsAndRampsByAzimuth) {
  struct Wall {
    bool x_facing;
    float azimuth, brightness;
  } walls[] = {{true, 45, 1.0f}, {false, 45, 0.5f}, {true, 135, 0.5f}, {false, 315, 1.0f}, {true, 225, 1.0f}};
  for (const Wall& w : walls) EXPECT_EQ(wall_brightness(w.x_facing, w.azimuth), w.brightness) << w.azimuth;
  // For each ramp kind, the two azimuths at which its surface is fully lit; at the other two it is
  // drawn at 0.5.
  const float bright_at[4][2] = {{225, 315}, {135, 225}, {45, 135}, {315, 45}};
  for (int kind = 0; kind < 4; ++kind) {
    for (float az : {45.0f, 135.0f, 225.0f, 315.0f}) {
      bool bright = az == bright_at[kind][0] || az == bright_at[kind][1];
      EXPECT_EQ(ramp_surface_brightness(kind, az), bright ? 1.0f : 0.5f) << kind << " at " << az;
    }
  }
}

TEST(DrawnBlockTop, TopRisesStaysFallsAndHides) {
  // For kind 2 the top is 80 at tick 30, rises to 96 by tick 60, holds at tick 200, is back to 80
  // at tick 270 and reaches 64 at tick 400.
  const float tops[][2] = {{30, 80}, {60, 96}, {200, 96}, {270, 80}, {400, 64}};  // tick, top
  for (const auto& t : tops) EXPECT_FLOAT_EQ(drawn_block_top(2, static_cast<int>(t[0])), t[1]) << "tick " << t[0];
}

TEST(PowerBarColour, BarsRunFromYellowToRed) {
  // The green part falls from 255 at power 0 to 4 at power 53.
  EXPECT_EQ(power_bar_green(0), 255);
  EXPECT_EQ(power_bar_green(53), 4);
}

}  // namespace
