// A whole course through the frame loop, as the game runs it: a three-hole archive, two
// players who pick up every ball, the score card between holes, each hole's own file and
// music, the leader board at the end, and a Go To Hole course that leaves the board alone.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <plib/pu.h>
#include <plib/puAux.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "core/flow/game_flow.h"
#include "core/flow/score_board.h"
#include "core/frame_loop.h"
#include "core/hole/course_table.h"
#include "core/hole/hole_model.h"
#include "core/physics/physics_world.h"
#include "core/play/input.h"
#include "core/play/shot_control.h"
#include "core/settings.h"
#include "core/sound/sound.h"
#include "failing_test.h"
#include "game_driver.h"
#include "gl_context.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "scene/editor_state.h"
#include "zip_fixture.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct AnswerChooser : FileDialogService {
  std::string answer;
  bool choose(bool, const char*, const char*, const char*, char* out, std::size_t size) override {
    if (answer.empty() || answer.size() >= size) return false;
    std::strcpy(out, answer.c_str());
    return true;
  }
};

struct MessageRecorder : MessageBoxService {
  std::string shown;
  void show(const char* text, const char*) override { shown += std::string(text) + "\n"; }
};

// Tee cells of the three holes: each hole is known by where its tee lies.
constexpr int TEE_CELL[3] = {10, 20, 30};
const std::string SEEDED_BOARD = "Avery*100*Blake*101*Casey*102*Devon*103*Ellis*104*";

class CourseFlow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = make_game_directory();
    ASSERT_FALSE(dir.empty());
    // A courses folder of this test's own, so its temp folder is never shared.
    std::filesystem::remove_all(dir + "/courses");
    ASSERT_EQ(mkdir((dir + "/courses").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("ZEMBROOK_AUDIO_DRIVER", ("file:" + dir + "/music.wav").c_str(), 1);
    set_message_box_service(&messages);
    set_file_dialog_service(&chooser);

    settings.sound_on = 1;
    window = new GlWindow(600, 450, "course flow");
    start_game_in_window();
    game_flow.title_frame = 0;
    game_flow.intro_sound_pending = 0;
    game_flow.sounds_pending = 0;
    game_flow.main_menu_state = 0;
    write_course();
  }

  static void TearDownTestSuite() {
    set_message_box_service(nullptr);
    set_file_dialog_service(nullptr);
    stop_music();
    // The window goes before the process ends, without the game's close callback.
    delete window;
    window = nullptr;
    std::filesystem::remove_all(dir);
  }

  // Three holes on one floor, each with its tee on its own cell; hole 2 has music.
  static void write_course() {
    std::vector<FixtureMember> members;
    std::string description = "3*";
    for (int n = 0; n < 3; ++n) {
      clear_hole();
      for (int i = 5; i <= 35; ++i)
        for (int j = 5; j <= 35; ++j) hole_grid.height[i][j] = 1;
      hole_grid.rail_flags[33][33] = CUP;
      hole_grid.tee_level = 1;
      hole_grid.tee_x = cell_corner(TEE_CELL[n]);
      hole_grid.tee_y = cell_corner(TEE_CELL[n]);
      const std::string name = std::string(1, static_cast<char>('a' + n)) + ".top";
      ASSERT_TRUE(write_hole_file((dir + "/" + name).c_str()));
      members.push_back({name, read_file(dir + "/" + name)});
      description += std::to_string(n + 2) + "*" + name + "*" + (n == 1 ? "meadow_waltz.mid" : "NOMIDIFILEPRESENT") + "*";
    }
    members.push_back({"course_description_file.cdf", description});
    const std::string tune = read_file(dir + "/sounds/meadow_waltz.mid");
    ASSERT_FALSE(tune.empty());
    members.push_back({"meadow_waltz.mid", tune});
    archive = dir + "/courses/three.cor";
    ASSERT_TRUE(write_fixture_archive(archive, members));
    clear_hole();
  }

  // Runs frames until `done` holds; false when it never did.
  static bool frames_until(const std::function<bool()>& done, int limit = 1500) {
    for (int n = 0; n < limit; ++n) {
      display_frame();
      if (done()) return true;
    }
    return false;
  }

  static bool on_hole_file(int n) {
    return hole_grid.tee_x == cell_corner(TEE_CELL[n - 1]) && hole_grid.tee_y == cell_corner(TEE_CELL[n - 1]);
  }

  // Both players give up the hole in play, each on their own turn.
  static void both_pick_up() {
    ASSERT_TRUE(frames_until([] { return score_board.current_player == 1 && shot.ball_ready == 1; }))
        << "player 1's ball never reached the tee";
    pick_up_ball();
    ASSERT_TRUE(frames_until([] { return score_board.current_player == 2 && shot.ball_ready == 1; }))
        << "the turn never passed to player 2";
    const int hole = score_board.current_hole;
    pick_up_ball();
    ASSERT_EQ(score_board.current_hole, hole + 1) << "the hole did not end";
  }

  static void set_players() {
    score_board.player_count = 2;
    std::strcpy(score_board.player_names[0], "Ann");
    std::strcpy(score_board.player_names[1], "Bob");
  }

  static inline std::string dir, archive;
  static inline GlWindow* window = nullptr;
  static inline AnswerChooser chooser;
  static inline MessageRecorder messages;
};

TEST_F(CourseFlow, GoToHoleCourseThenAWholeCourseWithItsCardsMusicAndLeaderBoard) {
  std::ofstream(dir + "/leader_board3.lbh") << SEEDED_BOARD;

  // The main menu's last step starts the course on hole 1.
  ASSERT_TRUE(load_course_archive(archive.c_str()));
  ASSERT_EQ(course_table.course_hole_count, 3);
  set_players();
  editor.tool = -1;
  game_flow.main_menu_state = 8;
  ASSERT_TRUE(frames_until([] { return on_hole_file(1); })) << "hole 1 never loaded";

  // Go To Hole 3: it loads at once, with no score card; the course end leaves the board.
  show_goto_hole_dialog(nullptr);
  puaSelectBox* box = nullptr;
  for (puObject* o = puGetUltimateLiveInterface()->getFirstChild(); o; o = o->getNextObject())
    if (o->getType() & PUCLASS_DIALOGBOX)
      for (puObject* c = static_cast<puGroup*>(o)->getFirstChild(); c; c = c->getNextObject())
        if (c->getType() & PUCLASS_SELECTBOX) box = static_cast<puaSelectBox*>(c);
  ASSERT_NE(box, nullptr);
  box->setCurrentItem(2);
  confirm_goto_hole(nullptr);
  ASSERT_TRUE(frames_until([] { return on_hole_file(3); }, 5)) << "hole 3 did not load at once";
  EXPECT_EQ(game_flow.score_card_open, 0);
  both_pick_up();
  ASSERT_TRUE(frames_until([] { return result_banner.game_over_shown == 1 && game_flow.next_hole_counter == 0; }, 60))
      << "no winner banner after a course begun with Go To Hole";
  EXPECT_STREQ(winner_text, "Tie Game!");
  EXPECT_EQ(read_file(dir + "/leader_board3.lbh"), SEEDED_BOARD) << "a Go To Hole course reached the board";
  close_game_over_banner(nullptr);
  ASSERT_EQ(game_flow.score_card_open, 1);
  close_score_card_dialog(nullptr);

  // Load Course starts the course again from hole 1.
  chooser.answer = archive;
  load_course_menu(nullptr);
  ASSERT_EQ(game_flow.goto_state, 0);
  ASSERT_TRUE(frames_until([] { return on_hole_file(1); }, 5)) << "hole 1 did not load at once";
  EXPECT_EQ(game_flow.score_card_open, 0) << "no card before the first hole";
  EXPECT_EQ(is_music_playing(), 0) << "hole 1 has no music";

  const int music_after[3] = {0, 1, 0};
  for (int hole = 2; hole <= 3; ++hole) {
    SCOPED_TRACE("hole " + std::to_string(hole));
    both_pick_up();
    EXPECT_EQ(game_flow.score_card_open, 0) << "the card waits for the transition";
    ASSERT_TRUE(frames_until([=] { return on_hole_file(hole); }, 40)) << "the hole's own file never loaded";
    EXPECT_EQ(game_flow.score_card_open, 1) << "no score card between holes";
    EXPECT_EQ(is_music_playing(), music_after[hole - 1]) << "the music did not follow the hole";
    close_score_card_dialog(nullptr);
  }

  // The last hole: the board takes both totals (a tie keeps the player order), and the
  // winner banner shows although player 1 never holed out in this course.
  both_pick_up();
  ASSERT_TRUE(frames_until([] { return result_banner.game_over_shown == 1 && game_flow.next_hole_counter == 0; }, 60))
      << "no winner banner";
  EXPECT_STREQ(winner_text, "Tie Game!");
  EXPECT_EQ(read_file(dir + "/leader_board3.lbh"), "Ann*36*Bob*36*Avery*100*Blake*101*Casey*102*");
  EXPECT_STREQ(widgets.status_frame->getLegend(), "Finished Course");
  EXPECT_EQ(messages.shown, "") << "the course raised a failure";
  close_game_over_banner(nullptr);
  close_score_card_dialog(nullptr);
}

TEST_F(CourseFlow, TheCourseEndWaitsForAnOpenScoreCardWhichTakesTheMenuBarsClicks) {
  std::ofstream(dir + "/leader_board3.lbh") << SEEDED_BOARD;
  chooser.answer = archive;
  set_players();
  load_course_menu(nullptr);
  ASSERT_TRUE(frames_until([] { return on_hole_file(1); }, 5));
  // The last hole, played with the card open from the Stats menu.
  score_board.current_hole = 3;
  game_flow.next_hole_counter = 1;
  game_flow.goto_state = 0;
  ASSERT_TRUE(frames_until([] { return on_hole_file(3) && game_flow.score_card_open == 1; }, 40));
  both_pick_up();
  ASSERT_TRUE(frames_until([] { return game_flow.next_hole_counter == 0; }, 60));
  frames_until([] { return false; }, 30);
  EXPECT_EQ(result_banner.game_over_shown, 0) << "the banner opened under the card";

  // Under the card, a click on the play bar's "Stats" title opens no menu.
  puGroup* bar = static_cast<puGroup*>(widgets.play_menu_bar);
  std::function<bool(puObject*)> popup_shown = [&](puObject* o) {
    for (; o; o = o->getNextObject()) {
      if ((o->getType() & PUCLASS_POPUPMENU) && o->isVisible()) return true;
      if ((o->getType() & PUCLASS_GROUP) && popup_shown(static_cast<puGroup*>(o)->getFirstChild())) return true;
    }
    return false;
  };
  auto any_menu_open = [&] { return popup_shown(bar->getFirstChild()); };
  handle_mouse_button(0, 0, 60, 10);
  handle_mouse_button(0, 1, 60, 10);
  display_frame();
  EXPECT_FALSE(any_menu_open()) << "the menu bar took a click under the score card";

  close_score_card_dialog(nullptr);
  // Without the card the same click opens the menu (and a second one closes it).
  handle_mouse_button(0, 0, 60, 10);
  handle_mouse_button(0, 1, 60, 10);
  EXPECT_TRUE(any_menu_open());
  handle_mouse_button(0, 0, 60, 10);
  handle_mouse_button(0, 1, 60, 10);
  ASSERT_TRUE(frames_until([] { return result_banner.game_over_shown == 1; }, 5))
      << "the banner did not follow the card";
  close_game_over_banner(nullptr);
  close_score_card_dialog(nullptr);
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(CourseFlow)
