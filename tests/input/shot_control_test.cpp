// Shot control without a window: the aim toggle, taking the shot, the Putt button rule.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/play/input.h"
#include "core/physics/physics_world.h"
#include "core/play/shot_control.h"
#include "online/net_state.h"

namespace {

class ShotControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { create_physics_world(); }
  void SetUp() override {
    shot = ShotControl{};
    peer_traffic = PeerTraffic{};
    net_link.online_game = 0;
    turn.putt_settle_count = 7;
    shot_clicked = false;
  }
};

struct ShotCase {
  std::string name;
  std::function<void()> setup;
  std::vector<int> modes;
  std::function<void()> check;
};

TEST_F(ShotControlTest, ModesTable) {
  const std::vector<ShotCase> cases = {
      {"first toggle starts aiming", [] {}, {SHOT_TOGGLE_AIM},
       [] {
         EXPECT_EQ(shot.aim_toggle_count, 1);
         EXPECT_EQ(shot.camera_mode, 1);
         EXPECT_EQ(shot.shot_state, 1);
       }},
      {"second toggle leaves aiming with everything at 0",
       [] {
         shot.aim_power = 30;
         shot.stroke_power = 5;
       },
       {SHOT_TOGGLE_AIM, SHOT_TOGGLE_AIM},
       [] {
         EXPECT_EQ(shot.aim_toggle_count, 0);
         EXPECT_EQ(shot.aim_power, 0);
         EXPECT_EQ(shot.stroke_power, 0);
         EXPECT_EQ(shot.shot_state, 0);
         EXPECT_EQ(shot.camera_mode, 0);
       }},
      {"angle 540 is taken as 180",
       [] {
         shot.aim_angle = 540;
         shot.aim_power = 20;
       },
       {SHOT_TOGGLE_AIM, SHOT_TAKE},
       [] {
         EXPECT_FLOAT_EQ(shot.aim_angle, 180);
         EXPECT_FLOAT_EQ(shot.shot_angle, 180);
         EXPECT_FLOAT_EQ(shot.stroke_power, 20);
         EXPECT_EQ(shot.shot_state, 2);
         EXPECT_EQ(shot.aim_toggle_count, 1);  // aiming runs on through the swing
         EXPECT_EQ(peer_traffic.send_shot, 1);
         EXPECT_EQ(peer_traffic.send_aim_updates, 0);
         EXPECT_EQ(shot.putt_in_progress, 1);
         EXPECT_EQ(turn.putt_settle_count, 0);
       }},
      {"angle -190 is taken as 170",
       [] {
         shot.aim_angle = -190;
         shot.aim_power = 10;
       },
       {SHOT_TOGGLE_AIM, SHOT_TAKE}, [] { EXPECT_FLOAT_EQ(shot.shot_angle, 170); }},
      {"power above 54 is held at 54", [] { shot.aim_power = 80; }, {SHOT_TOGGLE_AIM, SHOT_TAKE},
       [] { EXPECT_FLOAT_EQ(shot.stroke_power, 54); }},
      {"a click when not aiming changes nothing",
       [] {
         shot.aim_angle = 540;
         shot.aim_power = 12;
         shot.putt_in_progress = 0;
       },
       {SHOT_TAKE},
       [] {
         EXPECT_FLOAT_EQ(shot.aim_angle, 540);
         EXPECT_FLOAT_EQ(shot.stroke_power, 0);
         EXPECT_EQ(shot.shot_state, 0);
         EXPECT_EQ(shot.putt_in_progress, 0);
         EXPECT_EQ(peer_traffic.send_shot, 0);
         EXPECT_EQ(turn.putt_settle_count, 7);
       }},
      {"the local click hands its power to the opponent",
       [] {
         shot.aim_power = 25;
         shot_clicked = true;
       },
       {SHOT_TOGGLE_AIM, SHOT_TAKE}, [] { EXPECT_FLOAT_EQ(peer_traffic.shot_power, 25); }},
      {"the opponent's replayed shot uses the power it sent",
       [] {
         net_link.online_game = 1;
         peer_traffic.remote_aiming = 1;
         peer_traffic.shot_power = 33;
         shot.aim_power = 5;
       },
       {SHOT_TOGGLE_AIM, SHOT_TAKE}, [] { EXPECT_FLOAT_EQ(shot.stroke_power, 33); }},
      {"a shot of power 0 cancels cleanly and aiming can start again",
       [] { shot_clicked = true; },
       {SHOT_TOGGLE_AIM, SHOT_TAKE},
       [] {
         EXPECT_EQ(shot.aim_toggle_count, 0);
         EXPECT_EQ(shot.shot_state, 0);
         EXPECT_EQ(shot.camera_mode, 0);
         EXPECT_EQ(shot.stroke_power, 0);
         EXPECT_EQ(peer_traffic.send_shot, 0);
         EXPECT_EQ(peer_traffic.send_stopped_putting, 1);
         EXPECT_FALSE(shot_clicked);
         control_shot(SHOT_TOGGLE_AIM);
         EXPECT_EQ(shot.aim_toggle_count, 1);
         EXPECT_EQ(shot.camera_mode, 1);
       }},
      {"an angle that is not a number does not hang",
       [] {
         shot.aim_angle = std::numeric_limits<float>::infinity();
         shot.aim_power = std::nanf("");
       },
       {SHOT_TOGGLE_AIM},
       [] {
         EXPECT_FLOAT_EQ(shot.aim_angle, 0);
         EXPECT_FLOAT_EQ(shot.aim_power, 0);
       }},
  };
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setup();
    for (int mode : c.modes) control_shot(mode);
    c.check();
  }
}

TEST_F(ShotControlTest, OpponentWrappersStartShootAndStop) {
  start_aiming();
  EXPECT_EQ(shot.putt_pressed, 1);
  EXPECT_EQ(shot.aim_toggle_count, 1);
  shot.aim_power = 12;
  take_shot();
  EXPECT_EQ(shot.putt_pressed, 0);
  EXPECT_EQ(shot.shot_state, 2);

  SetUp();
  start_aiming();
  peer_traffic.remote_aiming = 1;
  shot_clicked = true;
  cancel_shot();
  EXPECT_EQ(shot.aim_toggle_count, 0);
  EXPECT_EQ(shot.camera_mode, 0);
  EXPECT_EQ(peer_traffic.remote_aiming, 0);
  EXPECT_EQ(peer_traffic.ready_to_go_received, 1);
  EXPECT_EQ(peer_traffic.send_ready_to_go, 1);
  EXPECT_FALSE(shot_clicked);
}

TEST(PuttButtonRule, OfflineTruthTable) {
  struct Row {
    int putt_in_progress, shot_state, ball_ready, putt_pressed;
    bool visible, wanted;
  };
  const Row rows[] = {
      {0, 0, 1, 0, false, true},   // ready: revealed
      {0, 0, 1, 0, true, true},    // stays shown
      {1, 0, 1, 0, true, false},   // a putt in progress hides it
      {0, 2, 1, 0, true, false},   // a rolling shot hides it
      {0, 0, 0, 0, true, false},   // ball not on the tee yet
      {0, 0, 1, 1, true, false},   // Putt already pressed
      {1, 0, 1, 0, false, false},  // hidden stays hidden while in progress
  };
  for (const Row& r : rows) {
    PuttButtonInputs in;
    in.putt_in_progress = r.putt_in_progress;
    in.shot_state = r.shot_state;
    in.ball_ready = r.ball_ready;
    in.putt_pressed = r.putt_pressed;
    EXPECT_EQ(putt_button_wanted(in, r.visible), r.wanted)
        << r.putt_in_progress << r.shot_state << r.ball_ready << r.putt_pressed << r.visible;
  }
}

TEST(PuttButtonRule, OnlineTruthTable) {
  auto ready = [](int player, const char* role) {
    PuttButtonInputs in;
    in.online_game = 1;
    in.ball_ready = 1;
    in.current_player = player;
    in.session_role = role;
    in.ready_with_course_received = 1;
    in.ready_to_go_received = 1;
    in.players_known = 1;
    return in;
  };
  struct Turn {
    int player;
    const char* role;
    bool visible, wanted;
  };
  const Turn turns[] = {
      {1, "player1", false, true}, {2, "player2", false, true}, {1, "player2", true, false},
      {2, "player1", true, false}, {3, "player1", true, false}, {1, "", true, false},
  };
  for (const Turn& t : turns)
    EXPECT_EQ(putt_button_wanted(ready(t.player, t.role), t.visible), t.wanted) << t.player << " as " << t.role;

  struct Missing {
    const char* what;
    void (*spoil)(PuttButtonInputs&);
  };
  const Missing missing[] = {
      {"putt in progress", [](PuttButtonInputs& in) { in.putt_in_progress = 1; }},
      {"no course yet", [](PuttButtonInputs& in) { in.ready_with_course_received = 0; }},
      {"shot rolling", [](PuttButtonInputs& in) { in.shot_state = 2; }},
      {"opponent not ready", [](PuttButtonInputs& in) { in.ready_to_go_received = 0; }},
      {"players unknown", [](PuttButtonInputs& in) { in.players_known = 0; }},
      {"ball not ready", [](PuttButtonInputs& in) { in.ball_ready = 0; }},
      {"already pressed", [](PuttButtonInputs& in) { in.putt_pressed = 1; }},
  };
  for (const Missing& m : missing) {
    PuttButtonInputs in = ready(2, "player2");
    m.spoil(in);
    EXPECT_FALSE(putt_button_wanted(in, true)) << m.what;
  }
}

TEST(GotoHoleList, OneListPerCourseLength) {
  char** nine = goto_hole_list(9);
  ASSERT_NE(nine, nullptr);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(std::string(nine[i]), std::to_string(i + 1));
  EXPECT_EQ(nine[9], nullptr);
  ASSERT_NE(goto_hole_list(18), nullptr);
  EXPECT_EQ(std::string(goto_hole_list(18)[17]), "18");
  for (int length : {0, 19, -3}) EXPECT_EQ(goto_hole_list(length), nullptr) << length;
}

}  // namespace
