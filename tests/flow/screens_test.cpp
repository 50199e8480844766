// The 2-D screens drawn in a real window: score card, leader board, stroke-result and winner
// banners, and the Stats dialogs, checked by their pixels away from the texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/hole/course_table.h"
#include "core/flow/game_flow.h"
#include "core/flow/leader_board.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "flow_window.h"
#include "scene/textures.h"

namespace {

bool near(std::array<std::uint8_t, 3> got, int r, int g, int b, int tolerance = 3) {
  // Every channel must lie within tolerance of the expected value, 3 by default, which absorbs
  // small differences in the drawn colour.
  return std::abs(got[0] - r) <= tolerance && std::abs(got[1] - g) <= tolerance && std::abs(got[2] - b) <= tolerance;
}

std::string show(std::array<std::uint8_t, 3> c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// Whether any pixel of the box is dark (a black text drawn there).
bool has_dark_pixel(int x0, int y0, int x1, int y1) {
  // The box includes both ends. y grows upward here, as the "above the card" check at y 420 shows.
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      auto p = flow_window().pixel(x, y);
      // Dark means all three channels are below 60.
      if (p[0] < 60 && p[1] < 60 && p[2] < 60) return true;
    }
  return false;
}

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    flow_window();
    game_flow = GameFlow{};
    score_board = ScoreBoard{};
    course_table = CourseTable{};
    result_banner = ResultBanner{};
    // Sound is off so that drawing plays nothing unless a test turns it on.
    settings.sound_on = 0;
    clear_window();
  }
};

TEST_F(Screens, ScoreCardLiesOverTheWindowWithItsTexts) {
  // A solid texture makes any card pixel free of text read as exactly this green.
  textures.score_card = solid_texture(40, 200, 40);
  course_table.course_hole_count = 3;
  course_table.par[1] = course_table.par[2] = course_table.par[3] = 3;
  score_board.player_count = 1;
  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "Pia");
  score_board.strokes[0][0] = 4;
  draw_score_card();
  // Card from (60, 85) to (540, 390); columns 5 to 10 hold nothing on a 3-hole course.
  EXPECT_TRUE(near(flow_window().pixel(400, 200), 40, 200, 40)) << show(flow_window().pixel(400, 200));
  EXPECT_TRUE(near(flow_window().pixel(30, 200), 0, 0, 0)) << "outside the card";
  EXPECT_TRUE(near(flow_window().pixel(300, 420), 0, 0, 0)) << "above the card";
  // "Hole" in row 1, column 1 at (71, 327) and the strokes "4" in row 3, column 2 at (149, 285).
  EXPECT_TRUE(has_dark_pixel(71, 327, 100, 340));
  EXPECT_TRUE(has_dark_pixel(149, 285, 160, 298));
  // Hole 2's column 3 starts at 80 + 34 x 3 + 1 = 183. It must hold no text yet.
  EXPECT_FALSE(has_dark_pixel(183, 285, 194, 298)) << "hole 2 not played yet";
}

TEST_F(Screens, LeaderBoardIsAYellowPanelWithTheEntries) {
  set_default_leader_board(leader_board, 9);
  course_table.course_hole_count = 9;
  draw_leader_board();
  EXPECT_TRUE(near(flow_window().pixel(500, 110), 235, 237, 0)) << show(flow_window().pixel(500, 110));
  EXPECT_TRUE(near(flow_window().pixel(30, 110), 0, 0, 0));
  // The first entry's name "Tarn V." in row 5, column 6: (241, 242).
  EXPECT_TRUE(has_dark_pixel(241, 242, 290, 255));
}

TEST_F(Screens, StrokeResultBannerTakesItsRowsColourAndPlaysOnce) {
  GLuint white = solid_texture(255, 255, 255);
  // The textures are white, so the banner's colour is the one its table row gives: par, triple
  // bogey and hole in one on par 3.
  textures.par = textures.triple_bogey = textures.result_hole_in_one = white;
  course_table.par[2] = 3;
  score_board.result_hole = 2;
  struct Case {
    int strokes, r, g, b;
  };
  for (Case c : {Case{3, 250, 0, 206}, Case{6, 128, 8, 65}, Case{1, 174, 17, 255}}) {
    clear_window();
    score_board.last_hole_strokes = c.strokes;
    draw_stroke_result();
    auto p = flow_window().pixel(300, 360);  // banner from (50, 325) to (550, 400)
    EXPECT_TRUE(near(p, c.r, c.g, c.b)) << c.strokes << " strokes: " << show(p);
    EXPECT_TRUE(near(flow_window().pixel(300, 300), 0, 0, 0));
  }
  // Sound off: the banner shows without playing anything.
  result_banner.result_sound_pending = 1;
  draw_stroke_result();
  // With sound off, the pending sound is not played.
  EXPECT_EQ(result_banner.result_sound_played, 0);
  settings.sound_on = 1;
  draw_stroke_result();
  // Once sound is on, one draw plays the pending sound and clears pending.
  EXPECT_EQ(result_banner.result_sound_played, 1);
  EXPECT_EQ(result_banner.result_sound_pending, 0);
  settings.sound_on = 0;
}

TEST_F(Screens, GameOverBannerUntilItsOkThenTheScoreCard) {
  textures.winner = solid_texture(255, 255, 255);
  std::snprintf(winner_text, sizeof winner_text, "Pia Wins!");
  result_banner.game_over_pending = 1;
  draw_game_over_banner();
  // Drawing consumes the pending flag and marks the banner shown.
  EXPECT_EQ(result_banner.game_over_pending, 0);
  EXPECT_EQ(result_banner.game_over_shown, 1);
  EXPECT_TRUE(near(flow_window().pixel(420, 290), 174, 17, 255)) << show(flow_window().pixel(420, 290));
  close_game_over_banner(nullptr);
  EXPECT_EQ(result_banner.game_over_shown, 0);
  EXPECT_EQ(game_flow.score_card_open, 1);
  clear_window();
  draw_game_over_banner();
  // With nothing pending, drawing shows no banner, and the window stays black.
  EXPECT_TRUE(near(flow_window().pixel(420, 290), 0, 0, 0)) << "no banner until player 1 holes out again";
  close_score_card_dialog(nullptr);
  EXPECT_EQ(game_flow.score_card_open, 0);
}

TEST_F(Screens, StatsDialogsOpenOnceAndCloseWithOk) {
  show_score_card_dialog(nullptr);
  // A second show while the card is open leaves the open flag at 1.
  show_score_card_dialog(nullptr);
  EXPECT_EQ(game_flow.score_card_open, 1);
  close_score_card_dialog(nullptr);
  EXPECT_EQ(game_flow.score_card_open, 0);
  show_leader_board_dialog(nullptr);
  EXPECT_EQ(game_flow.leader_board_open, 1);
  close_leader_board_dialog(nullptr);
  EXPECT_EQ(game_flow.leader_board_open, 0);
}

}  // namespace
