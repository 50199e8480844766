// The physics step: the swing and strike, damping, rest, water return, belts, warps and the shelf.
#include <cmath>

#include "physics_fixture.h"

namespace {

float corner(int index) { return static_cast<float>(cell_corner(index)); }

// Puts ball 0 of a one-player game at rest on the ground and starts a shot of `power`,
// as the shot control leaves it after the click.
void aim_shot(float power, float angle_degrees) {
  score_board.player_count = 1;
  score_board.current_player = 1;
  place_ball(0, 0, corner(24), corner(24));
  shot.aim_toggle_count = 1;
  shot.aim_angle = angle_degrees;
  shot.aim_box_x = power * 2.5f;  // the power the step makes of the mouse offsets
  shot.aim_box_y = 0;
  shot.stroke_power = power;
}

TEST_F(PhysicsTest, SwingStrikesAfterTheCountdownAndTheFollowThrough) {
  struct {
    float power;
    int strike_step;
  } cases[] = {{3, 9}, {3.5f, 10}, {10, 10}, {6, 6}, {5.5f, 12}};
  for (const auto& c : cases) {
    SetUp();
    aim_shot(c.power, 0);
    const int step = step_until([] { return score_board.strokes_this_hole[0] == 1; }, 40);
    EXPECT_EQ(step, c.strike_step) << "power " << c.power;
    EXPECT_EQ(shot.swing_active, 0);
    EXPECT_EQ(shot.aim_toggle_count, 0);
    EXPECT_EQ(shot.shot_state, 2);
    EXPECT_EQ(balls.shots_this_hole[0], 1);
    EXPECT_EQ(turn.shot_rolling, 1);
    EXPECT_EQ(turn.advance_turn, 1);
    EXPECT_TRUE(heard(1));
  }
}

TEST_F(PhysicsTest, FullPowerStrikeIsOneForceOf112860AlongTheAim) {
  struct {
    float angle, fx, fy;
  } cases[] = {{0, 112860, 0}, {90, 0, 112860}, {-135, -79804.07f, -79804.07f}};
  for (const auto& c : cases) {
    SetUp();
    aim_shot(54, c.angle);
    shot.aim_box_x = 300;  // held at 54
    shot_clicked = true;
    shot.shot_angle = c.angle;
    ASSERT_EQ(step_until([] { return shot.swing_active == 0; }, 60), 54);
    const dReal* force = dBodyGetForce(physics.ball_body[0]);
    EXPECT_NEAR(force[0], c.fx, 0.1) << c.angle;
    EXPECT_NEAR(force[1], c.fy, 0.1) << c.angle;
    EXPECT_FALSE(shot_clicked);
    // The next world step turns it into 112860 / 0.45 x 0.00625 = 1567.5 units per second.
    step_ball_physics(0);
    const double speed = std::hypot(velocity(0)[0], velocity(0)[1]);
    EXPECT_GT(speed, 1540);
    EXPECT_LT(speed, 1568);
  }
}

TEST_F(PhysicsTest, SandDampsTwentyFiveTimesHarderForOneStep) {
  // In the air, so nothing but the damping acts sideways.
  place_ball(0, 20, 0, 0);
  dBodySetLinearVel(physics.ball_body[0], 100, 0, 0);
  step_ball_physics(0);
  EXPECT_NEAR(velocity(0)[0], 100 - 0.3 * 100 * STEP_SIZE, 1e-9);
  dBodySetLinearVel(physics.ball_body[0], 100, 0, 0);
  balls.sand_flag[0] = 1;
  step_ball_physics(0);
  EXPECT_NEAR(velocity(0)[0], 100 - 0.3 * 25 * 100 * STEP_SIZE, 1e-9);
  EXPECT_EQ(balls.sand_flag[0], 0);
}

TEST_F(PhysicsTest, BallRollsFarLessOnSandThanOnGrass) {
  for (int i = 5; i < 45; ++i) {
    set_cell(i, 10, KIND_GRASS, 1);
    set_cell(i, 30, KIND_SAND, 1);
  }
  build_hole_geometry();
  score_board.player_count = 2;
  place_ball(0, 1, corner(6), corner(10));
  place_ball(1, 1, corner(6), corner(30));
  for (int b = 0; b < 2; ++b) {
    dBodySetLinearVel(physics.ball_body[b], 400, 0, 0);
    dBodySetAngularVel(physics.ball_body[b], 0, 400 / BALL_RADIUS, 0);
  }
  for (int k = 0; k < 80; ++k) step_ball_physics(0);
  const double grass_run = position(0)[0] - (corner(6) + 32);
  const double sand_run = position(1)[0] - (corner(6) + 32);
  EXPECT_GT(grass_run, 150);
  EXPECT_LT(sand_run, grass_run / 2);
  EXPECT_TRUE(heard(5));
}

TEST_F(PhysicsTest, BeltsMoveTheBallsContactAt125AlongTheirDirection) {
  struct {
    int kind;
    double dx, dy;
  } belts[] = {{KIND_CONVEYOR_NEG_Y, 0, -1}, {KIND_CONVEYOR_POS_X, 1, 0},
               {KIND_CONVEYOR_POS_Y, 0, 1}, {KIND_CONVEYOR_NEG_X, -1, 0}};
  for (const auto& belt : belts) {
    SetUp();
    // A strip of 30 belt cells through the middle, the ball near its upstream end.
    for (int k = 9; k < 40; ++k) {
      const int i = belt.dx != 0 ? k : 24, j = belt.dx != 0 ? 24 : k;
      set_cell(i, j, belt.kind, 1);
    }
    build_hole_geometry();
    score_board.player_count = 1;
    const int start = (belt.dx + belt.dy) > 0 ? 10 : 38;
    place_ball(0, 1, corner(belt.dx != 0 ? start : 24), corner(belt.dx != 0 ? 24 : start));
    for (int k = 0; k < 120; ++k) step_ball_physics(0);
    // The belt holds the ball's contact point at its own speed; the centre follows more
    // slowly, held back by the damping of the ball's spin.
    const dReal* c = position(0);
    dVector3 bottom;
    dBodyGetPointVel(physics.ball_body[0], c[0], c[1], c[2] - BALL_RADIUS, bottom);
    EXPECT_NEAR(bottom[0] * belt.dx + bottom[1] * belt.dy, 125, 0.5) << "kind " << belt.kind;
    EXPECT_NEAR(bottom[0] * belt.dy - bottom[1] * belt.dx, 0, 0.5) << "kind " << belt.kind;
    const double along = velocity(0)[0] * belt.dx + velocity(0)[1] * belt.dy;
    const double across = velocity(0)[0] * belt.dy - velocity(0)[1] * belt.dx;
    EXPECT_GT(along, 40) << "kind " << belt.kind;
    EXPECT_NEAR(across, 0, 0.5) << "kind " << belt.kind;
    EXPECT_NEAR(c[2], 32 + BALL_RADIUS, 0.5);
    EXPECT_TRUE(heard(8));
  }
}

TEST_F(PhysicsTest, WarpPadPlacesTheBallTwoLevelsAboveTheExitAtRest) {
  set_cell(10, 24, KIND_WARP_ENTRY, 0);
  set_cell(30, 24, KIND_WARP_EXIT, 3);
  set_cell(30, 28, KIND_WARP_EXIT - 1, 3);
  warp_table.pair_count = 1;
  warp_table.entry_x[0] = 10;
  warp_table.entry_y[0] = 24;
  warp_table.exit_x[0] = 30;
  warp_table.exit_y[0] = 24;
  build_hole_geometry();
  score_board.player_count = 1;
  place_ball(0, 0, corner(10), corner(24));
  dBodySetLinearVel(physics.ball_body[0], 50, 20, 0);
  step_ball_physics(0);
  // Moved after the world step: no contact made at the pad pushes the ball at the exit.
  EXPECT_DOUBLE_EQ(position(0)[0], corner(30) + 32);
  EXPECT_DOUBLE_EQ(position(0)[1], corner(24) + 32);
  EXPECT_DOUBLE_EQ(position(0)[2], 5 * 32 + 9);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(velocity(0)[k], 0);
  EXPECT_TRUE(heard(4));

  // Ball 2 lands 0.02 to the +x side; a pad of an unfinished pair does nothing.
  warp_ball(2, 10, 24);
  EXPECT_NEAR(position(2)[0], corner(30) + 32 + 0.02, 1e-4);
  EXPECT_DOUBLE_EQ(position(2)[2], 169);
  const double parked_z = position(1)[2];
  warp_ball(1, 11, 24);
  EXPECT_EQ(position(1)[2], parked_z);
}

TEST_F(PhysicsTest, ParkedBallsRestOnTheShelf) {
  score_board.player_count = 4;
  for (int k = 0; k < 300; ++k) step_ball_physics(0);
  for (int b = 0; b < BALL_COUNT; ++b) {
    EXPECT_NEAR(position(b)[2], 3014, 0.5) << b;
    EXPECT_NEAR(position(b)[0], 18 * b, 0.5) << b;
    EXPECT_EQ(balls.at_rest[b], 1) << b;
  }
}

TEST_F(PhysicsTest, TurnSkipsAHoledOutPlayer) {
  score_board.player_count = 3;
  score_board.current_player = 1;
  score_board.holed_out[1] = 1;
  place_ball(0, 0, corner(20), corner(24));
  place_ball(2, 0, corner(28), corner(24));
  const int expected[] = {3, 1, 3};
  for (int next : expected) {
    turn.shot_rolling = 1;
    turn.advance_turn = 1;
    peer_traffic.send_ready_to_go = 0;
    ASSERT_GT(step_until([] { return turn.shot_rolling == 0; }, 600), 0);
    EXPECT_EQ(score_board.current_player, next);
    EXPECT_EQ(physics.current_ball_geom, physics.ball_geom[next - 1]);
    EXPECT_EQ(hole_grid.tee_state, 3);
    EXPECT_EQ(peer_traffic.send_ready_to_go, 1);
    EXPECT_EQ(shot.shot_state, 0);
  }
  // After a hole ended (advance_turn 0) the turn goes to player 1.
  score_board.current_player = 3;
  turn.shot_rolling = 1;
  turn.advance_turn = 0;
  ASSERT_GT(step_until([] { return turn.shot_rolling == 0; }, 600), 0);
  EXPECT_EQ(score_board.current_player, 1);
}

TEST_F(PhysicsTest, HoleEditorTestPuttPassesBackToBallZero) {
  score_board.player_count = 0;
  aim_shot(8, 30);
  score_board.player_count = 0;
  ASSERT_GT(step_until([] { return turn.shot_rolling == 1; }, 20), 0);
  ASSERT_GT(step_until([] { return turn.shot_rolling == 0; }, 2000), 0);
  EXPECT_EQ(score_board.current_player, 1);
  EXPECT_EQ(physics.current_ball_geom, physics.ball_geom[0]);
  EXPECT_EQ(balls.at_rest[0], 1);
  // Ten steps of rest in a row end the putt.
  for (int k = 0; k < 9; ++k) step_ball_physics(0);
  EXPECT_EQ(turn.putt_settle_count, 10);
  EXPECT_EQ(shot.putt_in_progress, 0);
  // Only ball 0 was stepped; the others stayed parked.
  EXPECT_GT(position(1)[2], 2999);
}

class WaterReturnTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    set_cell(10, 24, KIND_GRASS, 1);
    hole_grid.tee_level = 1;
    hole_grid.tee_x = cell_corner(10);
    hole_grid.tee_y = cell_corner(24);
    set_cell(20, 24, KIND_WATER, 1);
    build_hole_geometry();
    score_board.player_count = 1;
    turn.shot_rolling = 1;
    turn.advance_turn = 1;
    physics.current_ball_geom = physics.ball_geom[0];
    // Thrown in from above, as a rolling ball arrives: it never rests before it is in.
    place_ball(0, 3, corner(20), corner(24));
    dBodySetLinearVel(physics.ball_body[0], 0, 0, -100);
  }
  // Steps until the ball has been brought back; returns its position at that moment.
  void wait_for_return(double out[3]) {
    ASSERT_GT(step_until([] { return balls.camera_request[0] == 3; }, 2000), 0);
    for (int k = 0; k < 3; ++k) out[k] = position(0)[k];
  }
};

TEST_F(WaterReturnTest, AfterTheFirstStrokeTheBallDropsOntoTheTee) {
  balls.shots_this_hole[0] = 1;
  shot.putt_in_progress = 0;
  double at[3];
  wait_for_return(at);
  EXPECT_TRUE(heard(3));
  // Returned in the rest test, before the step's world step moved it a little.
  EXPECT_FLOAT_EQ(balls.rest_position[0][0], corner(10) + 32);
  EXPECT_FLOAT_EQ(balls.rest_position[0][1], corner(24) + 32);
  EXPECT_FLOAT_EQ(balls.rest_position[0][2], 3 * 32 + 9);  // two levels above the tee's floor
  EXPECT_NEAR(at[2], 105, 0.5);
  EXPECT_EQ(shot.putt_in_progress, 1);
  // The recreated ball is still the one the camera follows.
  EXPECT_EQ(physics.current_ball_geom, physics.ball_geom[0]);
  EXPECT_EQ(dGeomGetBody(physics.current_ball_geom), physics.ball_body[0]);
  // It lands on the tee, settles, and the turn passes.
  ASSERT_GT(step_until([] { return turn.shot_rolling == 0; }, 2000), 0);
  EXPECT_NEAR(position(0)[2], 32 + 9, 0.5);
  EXPECT_EQ(hole_grid.tee_state, 3);
}

TEST_F(WaterReturnTest, AfterALaterStrokeTheBallDropsBackAboveItsLastRest) {
  balls.shots_this_hole[0] = 2;
  balls.rest_position[0][0] = corner(10) + 40;
  balls.rest_position[0][1] = corner(24) + 20;
  balls.rest_position[0][2] = 41;
  double at[3];
  wait_for_return(at);
  EXPECT_FLOAT_EQ(balls.rest_position[0][0], corner(10) + 40);
  EXPECT_FLOAT_EQ(balls.rest_position[0][1], corner(24) + 20);
  EXPECT_FLOAT_EQ(balls.rest_position[0][2], 41 + 64);
  EXPECT_NEAR(at[2], 105, 0.5);
}

TEST_F(PhysicsTest, BumperKickKeepsItsZeroSpeedGuard) {
  score_board.player_count = 1;
  place_ball(0, 20, 0, 0);
  balls.bumper_kick[0] = 1;
  dBodySetLinearVel(physics.ball_body[0], 0, 0, -5);
  step_ball_physics(0);  // would never end without the guard
  EXPECT_EQ(velocity(0)[0], 0);
  EXPECT_EQ(balls.bumper_kick[0], 0);

  place_ball(0, 20, 0, 0);
  dBodySetLinearVel(physics.ball_body[0], 10, 0, 0);
  balls.bumper_kick[0] = 1;
  step_ball_physics(0);
  // A push of at least 40000 momentum units: at least 555 units per second more.
  EXPECT_GT(velocity(0)[0], 10 + 40000 / 0.45 * STEP_SIZE - 5);
  EXPECT_LT(velocity(0)[0], 10 + 1.2 * 40000 / 0.45 * STEP_SIZE);
}

}  // namespace
