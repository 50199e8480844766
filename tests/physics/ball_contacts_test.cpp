// Contacts: holing out, picking up, the end of a hole, the bumper post and the result banner's clock.
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "physics_fixture.h"
#include "platform/frame_timer.h"

namespace {

// Converts cell_corner's value to float so it can go straight into place_ball and be compared
// against float expectations.
float corner(int index) { return static_cast<float>(cell_corner(index)); }

// Each test starts from one raised grass cell at (24, 24) holding the cup at level 1, and a tee on
// cell (20, 20) at level 1.
class HoleOutTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    // The cup cell must be set before build_hole_geometry, which builds the collision geometry
    // from the grid as it then stands.
    set_cell(24, 24, KIND_GRASS, 1, CUP);
    hole_grid.tee_level = 1;
    hole_grid.tee_x = cell_corner(20);
    hole_grid.tee_y = cell_corner(20);
    build_hole_geometry();
  }
  // Drops the ball into the cup and steps until it has holed out; returns the steps taken.
  static int drop_into_cup(int ball) {
    // The ball starts at level 1 on the cup cell. step_until allows at most 400 steps for the
    // result banner to appear, and callers take a result above zero to mean it holed out within
    // that limit.
    place_ball(ball, 1, corner(24), corner(24));
    return step_until([] { return result_banner.result_banner_shown == 1; }, 400);
  }
};

// A single player on hole 4 with 3 strokes holes out: the strokes are filed, the ball is parked
// and the hole ends.
TEST_F(HoleOutTest, LastPlayerInTheCupEndsTheHole) {
  score_board.player_count = 1;
  score_board.current_hole = 4;
  score_board.strokes_this_hole[0] = 3;
  physics.current_ball_geom = physics.ball_geom[0];
  // Read before the drop, so the banner clock must fall between this reading and one taken after
  // it.
  const long long before = wall_clock_ms();
  ASSERT_GT(drop_into_cup(0), 0);
  EXPECT_TRUE(heard(2));
  // Parked after the world step, so no contact from the cup acts on it there.
  EXPECT_DOUBLE_EQ(position(0)[0], 0);
  EXPECT_DOUBLE_EQ(position(0)[1], 0);
  // 3010 is the same parked height that pick_up_ball gives a ball in the tests below.
  EXPECT_DOUBLE_EQ(position(0)[2], 3010);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(velocity(0)[k], 0);

  // Hole 4 is stored at index 3: strokes is indexed by hole number minus one.
  EXPECT_EQ(score_board.strokes[0][3], 3);
  EXPECT_EQ(score_board.last_hole_strokes, 3);
  EXPECT_EQ(score_board.result_hole, 4);
  EXPECT_EQ(score_board.strokes_this_hole[0], 0);
  // The banner clock holds wall-clock milliseconds, taken at the moment of holing out.
  EXPECT_GE(result_banner.result_banner_clock, before);
  EXPECT_LE(result_banner.result_banner_clock, wall_clock_ms());
  EXPECT_EQ(result_banner.result_sound_pending, 1);
  EXPECT_EQ(result_banner.game_over_pending, 1);
  // The hole is over.
  EXPECT_EQ(score_board.current_hole, 5);
  // Only the last player in ends the hole: the counter ticks, the turn returns to player 1,
  // holed_out is cleared, the tee is unset (-1) and advance_turn is 0, which gives the next turn
  // to player 1.
  EXPECT_EQ(game_flow.next_hole_counter, 1);
  EXPECT_EQ(score_board.current_player, 1);
  EXPECT_EQ(score_board.holed_out[0], 0);
  EXPECT_EQ(hole_grid.tee_x, -1);
  EXPECT_EQ(hole_grid.tee_level, -1);
  EXPECT_EQ(turn.advance_turn, 0);
}

// With two players the first one in only marks holed_out[0] and hands the followed ball to ball 1.
// The hole ends once player 2 picks up, which scores 12 for hole 2 in strokes[1][1].
TEST_F(HoleOutTest, FirstOfTwoHolesOutThenTheSecondPicksUp) {
  score_board.player_count = 2;
  score_board.current_hole = 2;
  score_board.strokes_this_hole[0] = 3;
  physics.current_ball_geom = physics.ball_geom[0];
  // Player 2's ball rests on the ground well away from the cup, so it takes no part in the drop.
  place_ball(1, 0, corner(10), corner(10));
  ASSERT_GT(drop_into_cup(0), 0);
  EXPECT_EQ(score_board.strokes[0][1], 3);
  EXPECT_EQ(score_board.holed_out[0], 1);
  EXPECT_EQ(score_board.current_hole, 2);  // player 2 still plays
  EXPECT_EQ(game_flow.next_hole_counter, 0);
  EXPECT_EQ(physics.current_ball_geom, physics.ball_geom[1]);

  score_board.current_player = 2;
  pick_up_ball();
  EXPECT_EQ(score_board.strokes[1][1], 12);
  EXPECT_EQ(score_board.current_hole, 3);
  EXPECT_EQ(score_board.current_player, 1);
  EXPECT_EQ(game_flow.next_hole_counter, 1);
  EXPECT_EQ(score_board.holed_out[1], 0);
  EXPECT_EQ(turn.shot_rolling, 1);
  EXPECT_EQ(shot.shot_state, 0);  // set to 2 by the pick-up, then cleared by the hole's end
  // The picked-up ball is parked at the same height as a holed-out one.
  EXPECT_DOUBLE_EQ(position(1)[2], 3010);
}

// Stored strokes do not decide the end of a hole: strokes[1][1] already holds 5, yet the hole goes
// on until player 2 finishes this visit. Player 1's 4 is replaced by this visit's 2.
TEST_F(HoleOutTest, AHoleVisitedAgainEndsOnlyWhenEveryoneFinishesThisVisit) {
  // Go To Hole back to hole 2: both players still hold their strokes from the first visit.
  score_board.player_count = 2;
  score_board.current_hole = 2;
  score_board.strokes[0][1] = 4;
  score_board.strokes[1][1] = 5;
  score_board.strokes_this_hole[0] = 2;
  physics.current_ball_geom = physics.ball_geom[0];
  ASSERT_GT(drop_into_cup(0), 0);
  EXPECT_EQ(score_board.strokes[0][1], 2);
  EXPECT_EQ(score_board.current_hole, 2) << "player 2 has not played this visit";
  EXPECT_EQ(game_flow.next_hole_counter, 0);
  // While anyone still plays, the tee stays set.
  EXPECT_NE(hole_grid.tee_level, -1);

  score_board.current_player = 2;
  pick_up_ball();
  EXPECT_EQ(score_board.strokes[1][1], 12);
  EXPECT_EQ(score_board.current_hole, 3);
  EXPECT_EQ(game_flow.next_hole_counter, 1);
}

// With no players, pick_up_ball parks ball 0 and leaves the hole number, the counter and the tee
// as the fixture set them.
TEST_F(HoleOutTest, PickingUpWithoutPlayersEndsNoHole) {
  // The hole editor (no players): the ball goes to its shelf, and nothing else.
  score_board.player_count = 0;
  score_board.current_player = 1;
  place_ball(0, 1, corner(20), corner(20));
  pick_up_ball();
  EXPECT_DOUBLE_EQ(position(0)[2], 3010);
  EXPECT_EQ(score_board.current_hole, 1);
  EXPECT_EQ(game_flow.next_hole_counter, 0);
  EXPECT_EQ(hole_grid.tee_level, 1) << "the tee stays";
  EXPECT_EQ(hole_grid.tee_x, cell_corner(20));
}

// Player 1's hole 19 would lie at strokes[0][18], the entry the test comment places at
// strokes[1][0]. The planted 77 must survive both the hole-out and the pick-up, and current_hole
// must stay at 19 throughout.
TEST_F(HoleOutTest, HoleNineteenIsNeverWrittenOrPassed) {
  score_board.player_count = 2;
  score_board.current_hole = 19;
  score_board.strokes[1][0] = 77;  // the entry that lies just past player 1's hole 18
  score_board.strokes_this_hole[0] = 5;
  ASSERT_GT(drop_into_cup(0), 0);
  EXPECT_EQ(score_board.strokes[1][0], 77);
  EXPECT_EQ(score_board.current_hole, 19);
  score_board.current_player = 2;
  pick_up_ball();
  EXPECT_EQ(score_board.strokes[1][0], 77);
  EXPECT_EQ(score_board.current_hole, 19);

  // Hole 18 of a full course: the hole ends and the count stops at 19.
  SetUp();
  // SetUp has just reset the fixture inside the same test; ending hole 18 moves the count to 19
  // and no further.
  score_board.player_count = 1;
  score_board.current_hole = 18;
  score_board.strokes_this_hole[0] = 2;
  ASSERT_GT(drop_into_cup(0), 0);
  EXPECT_EQ(score_board.current_hole, 19);
}

// Holing out in the editor clears the tee, unlike picking up there, but still moves neither the
// hole nor the counter.
TEST_F(HoleOutTest, EditorTestPuttClearsTheTeeAndStaysOnHoleOne) {
  score_board.player_count = 0;
  ASSERT_GT(drop_into_cup(0), 0);
  EXPECT_EQ(hole_grid.tee_x, -1);
  EXPECT_EQ(score_board.current_hole, 1);
  EXPECT_EQ(game_flow.next_hole_counter, 0);
}

// Picking up gives ball 0 a new geom, and current_ball_geom must be updated to it so the camera
// keeps following a live geom bound to ball_body[0].
TEST_F(PhysicsTest, PickingUpRecreatesTheBallTheCameraFollows) {
  score_board.player_count = 1;
  score_board.current_player = 1;
  score_board.current_hole = 1;
  place_ball(0, 0, corner(5), corner(5));
  physics.current_ball_geom = physics.ball_geom[0];
  pick_up_ball();
  EXPECT_EQ(physics.current_ball_geom, physics.ball_geom[0]);
  EXPECT_EQ(dGeomGetBody(physics.current_ball_geom), physics.ball_body[0]);
  EXPECT_DOUBLE_EQ(position(0)[2], 3010);
  EXPECT_EQ(score_board.strokes[0][0], PICK_UP_STROKES);
  // Picking up plays no sound.
  EXPECT_TRUE(recorded_sounds.empty());

  // reset_balls must keep the followed ball the same one (ball 2 here), again bound to its own
  // body.
  physics.current_ball_geom = physics.ball_geom[2];
  reset_balls();
  EXPECT_EQ(physics.current_ball_geom, physics.ball_geom[2]);
  EXPECT_EQ(dGeomGetBody(physics.current_ball_geom), physics.ball_body[2]);
}

// Each case is a velocity and the expected bumper_kick flag: 1 for the three cases with no
// vertical speed, 0 for the one rising at 1.
TEST_F(PhysicsTest, BumperPostKicksOnlySlowBallsAndFlashes) {
  set_cell(24, 24, KIND_BUMPER, 0);
  build_hole_geometry();
  ASSERT_EQ(geom_tables[GEOM_BUMPER_POST].count, 1);
  dGeomID post = geom_tables[GEOM_BUMPER_POST].geoms[0];
  struct {
    double vx, vy, vz;
    int kick;
  } cases[] = {{-1300, 0, 0, 1}, {-1000, 300, 1, 0}, {-700, -600, 0, 1}, {0, 0, 0, 1}};
  for (const auto& c : cases) {
    // Both argument orders are tried, since handle_near_collision must find the ball on either
    // side of the pair.
    for (int order = 0; order < 2; ++order) {
      // -1 is neither expected value, so each run proves the call wrote the flag.
      bumper_flash = BumperFlash{};
      balls.bumper_kick[0] = -1;
      // The ball's centre is 14 units in -x from the post's axis, at the post's centre height of
      // 10 on a level-0 bumper cell, close enough to touch.
      dBodySetPosition(physics.ball_body[0], corner(24) + 32 - 14, corner(24) + 32, 10);
      dBodySetLinearVel(physics.ball_body[0], c.vx, c.vy, c.vz);
      if (order == 0)
        handle_near_collision(nullptr, physics.ball_geom[0], post);
      else
        handle_near_collision(nullptr, post, physics.ball_geom[0]);
      EXPECT_EQ(balls.bumper_kick[0], c.kick) << c.vx << " " << c.vy << " " << c.vz;
      EXPECT_EQ(bumper_flash.count, BUMPER_FLASH_FRAMES);
      EXPECT_FLOAT_EQ(bumper_flash.x, corner(24));
      EXPECT_FLOAT_EQ(bumper_flash.y, corner(24));
      // Exactly one contact joint is made; emptying the group removes it so the next run starts
      // from zero joints.
      EXPECT_EQ(dBodyGetNumJoints(physics.ball_body[0]), 1);
      dJointGroupEmpty(physics.contact_group);
    }
  }
  // Sound slot 7 belongs to the post hits above.
  EXPECT_TRUE(heard(7));
  // A post that the ball does not reach has no effect at all.
  balls.bumper_kick[0] = 0;
  bumper_flash = BumperFlash{};
  // 40 units from the axis the ball is out of reach: no flash and no joint.
  dBodySetPosition(physics.ball_body[0], corner(24) + 32 - 40, corner(24) + 32, 10);
  handle_near_collision(nullptr, physics.ball_geom[0], post);
  EXPECT_EQ(bumper_flash.count, 0);
  EXPECT_EQ(dBodyGetNumJoints(physics.ball_body[0]), 0);
}

// Cell (24, 24) with rails 0x0F gives both a solid and a rail geom; neither a pair without a ball
// nor a ball paired with itself may make a sound or a joint.
TEST_F(PhysicsTest, PairsWithoutABallAndAGeomWithItselfAreIgnored) {
  set_cell(24, 24, KIND_GRASS, 2, 0x0F);
  build_hole_geometry();
  handle_near_collision(nullptr, geom_tables[GEOM_SOLID].geoms[0], geom_tables[GEOM_RAIL].geoms[0]);
  handle_near_collision(nullptr, physics.ball_geom[0], physics.ball_geom[0]);
  EXPECT_TRUE(recorded_sounds.empty());
  EXPECT_EQ(dBodyGetNumJoints(physics.ball_body[0]), 0);
}

// Three sound slots are checked in turn: 0 for a rail, 9 for two balls meeting, 10 for the outer
// edge.
TEST_F(PhysicsTest, RailsBallsAndEdgesSoundTheirSlots) {
  score_board.player_count = 2;
  // Rail: ball 0 rolls into the +x railing of a raised cell.
  set_cell(30, 24, KIND_GRASS, 1, RAIL_POS_X);
  set_cell(29, 24, KIND_GRASS, 1);
  build_hole_geometry();
  place_ball(0, 1, corner(30), corner(24));
  dBodySetLinearVel(physics.ball_body[0], 300, 0, 0);
  ASSERT_GT(step_until([] { return heard(0); }, 100), 0);
  EXPECT_LT(velocity(0)[0], 0);  // bounced back
  // Balls: ball 1 rolls into ball 0 on the ground.
  place_ball(0, 0, corner(10), corner(10));
  place_ball(1, 0, corner(9), corner(10));
  dBodySetLinearVel(physics.ball_body[1], 300, 0, 0);
  ASSERT_GT(step_until([] { return heard(9); }, 100), 0);
  // Edge: the wall at x = 1600.
  place_ball(0, 0, 1600 - 64, 0);
  dBodySetLinearVel(physics.ball_body[0], 300, 0, 0);
  ASSERT_GT(step_until([] { return heard(10); }, 100), 0);
  EXPECT_LT(position(0)[0], 1600);
}

// choose_tee_drop_corner tries the tee spot, then the spots 20 units to +x, to -x and to +y,
// taking the first one clear of the other balls. A clear tee still offsets by 0.01 times the ball
// number (0.01 for ball 1, 0.02 for ball 2).
TEST(TeeDrop, ABallLandsOnTheTeeSpotOrTheFirstClearSpotBesideIt) {
  struct Case {
    const char* name;
    int ball;
    std::vector<std::array<float, 2>> others;  // ball centres
    float x, y;                                // expected corner, relative to the tee's
  };
  // The tee corner is (0, 0), so its spot's centre is (32, 32).
  const Case cases[] = {
      {"a clear tee", 1, {}, 0.01f, 0},
      {"balls far away", 2, {{{300, 300}}, {{-200, 32}}}, 0.02f, 0},
      {"a ball on the tee spot", 1, {{{32, 32}}}, 20, 0},
      {"a ball resting just off the spot", 3, {{{40, 36}}}, -20, 0},
      {"the spot and its +x side taken", 1, {{{32, 32}}, {{52, 32}}}, -20, 0},
      {"three spots taken", 1, {{{32, 32}}, {{52, 32}}, {{12, 32}}}, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Holds up to four other ball centres; only the first count entries are filled and passed.
    float others[4][2];
    for (std::size_t n = 0; n < c.others.size(); ++n) {
      others[n][0] = c.others[n][0];
      others[n][1] = c.others[n][1];
    }
    // -1 on entry, so the expected values prove both outputs were written.
    float x = -1, y = -1;
    choose_tee_drop_corner(c.ball, 0, 0, others, static_cast<int>(c.others.size()), &x, &y);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
  // Every spot crowded: the one with the most room.
  const float crowd[4][2] = {{32, 32}, {52, 40}, {12, 32}, {32, 52}};
  float x = -1, y = -1;
  choose_tee_drop_corner(1, 0, 0, crowd, 4, &x, &y);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, -20);
}

// Ball 0 settles on the tee for 100 steps, then ball 1 is dropped two levels above the tee at the
// corner tee_drop_corner picks. After 600 steps ball 0 must have moved less than 0.5 on each axis.
TEST_F(PhysicsTest, AWaitingBallDroppedOnTheTeeLeavesTheBallRestingThereInPlace) {
  // Player 1's ball came back from the water and rests on the tee; player 2's drops in.
  for (int i = 18; i <= 22; ++i)
    for (int j = 18; j <= 22; ++j) set_cell(i, j, KIND_GRASS, 1);
  hole_grid.tee_level = 1;
  hole_grid.tee_x = cell_corner(20);
  hole_grid.tee_y = cell_corner(20);
  build_hole_geometry();
  score_board.player_count = 2;
  place_ball(0, 1, corner(20), corner(20));
  // The predicate never holds, so this simply runs the full 100 steps.
  step_until([] { return false; }, 100);
  const double rest[3] = {position(0)[0], position(0)[1], position(0)[2]};

  float x = 0, y = 0;
  tee_drop_corner(1, &x, &y);
  place_ball(1, hole_grid.tee_level + 2, x, y);
  step_until([] { return false; }, 600);
  EXPECT_NEAR(position(0)[0], rest[0], 0.5);
  EXPECT_NEAR(position(0)[1], rest[1], 0.5);
  EXPECT_NEAR(position(0)[2], rest[2], 0.5);
  // The dropped ball stays on the tee cell, on its top.
  EXPECT_GT(position(1)[0], corner(20));
  EXPECT_LT(position(1)[0], corner(21));
  EXPECT_GT(position(1)[1], corner(20));
  EXPECT_LT(position(1)[1], corner(21));
  // 32 is the top of a level-1 cell; the rest of the height is the ball's radius.
  EXPECT_NEAR(position(1)[2], 32 + 9, 1.0);
}

// create_physics_world must route the solver's messages into physics_messages. File descriptor 2
// is pointed at a temporary file around the dMessage call, and the file must stay empty.
TEST(PhysicsMessages, TheSolversMessagesAreKeptNotPrinted) {
  create_physics_world();
  const int before = physics_messages.count;
  char path[] = "/tmp/ode-stderr-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  // Flushing first keeps earlier buffered output out of the file, and flushing after the call
  // forces anything printed into it before fd 2 is restored.
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(file, 2);
  dMessage(3, "LCP internal error, s <= 0 (s=%.4e)", 0.0);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // Seeking to the end gives the number of bytes that reached stderr.
  const off_t printed = lseek(file, 0, SEEK_END);
  close(file);
  unlink(path);
  EXPECT_EQ(printed, 0) << "nothing reaches the terminal";
  EXPECT_EQ(physics_messages.count, before + 1);
  EXPECT_NE(std::strstr(physics_messages.last, "LCP internal error"), nullptr) << physics_messages.last;
}

// expire_result_banner clears the banner only when its argument is nonzero and more than 3000 ms
// have passed: 2500 ms fails, and 3001 ms with 0 fails too.
TEST(ResultBannerClock, ExpiresAfterThreeWallClockSeconds) {
  result_banner.result_banner_shown = 1;
  result_banner.result_sound_played = 1;
  result_banner.result_banner_clock = wall_clock_ms() - 2500;
  EXPECT_FALSE(expire_result_banner(1));
  EXPECT_EQ(result_banner.result_banner_shown, 1);
  result_banner.result_banner_clock = wall_clock_ms() - 3001;
  EXPECT_FALSE(expire_result_banner(0));
  EXPECT_EQ(result_banner.result_banner_shown, 1);
  EXPECT_TRUE(expire_result_banner(1));
  EXPECT_EQ(result_banner.result_banner_shown, 0);
  EXPECT_EQ(result_banner.result_sound_played, 0);
}

}  // namespace
