// The menu items that start things: Restart, Load Course, the help page and the course editor.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "core/hole/course_table.h"
#include "core/flow/game_flow.h"
#include "core/hole/hole_model.h"
#include "core/flow/score_board.h"
#include "core/play/shot_control.h"
#include "flow_window.h"
#include "online/net_state.h"
#include "platform/detached_process.h"
#include "scene/editor_state.h"
#include "temp_dir.h"

namespace {

// Stands in for the process launcher: each launch is recorded in order in calls, and nothing is
// started.
struct LaunchRecorder : ProcessLauncher {
  struct Call {
    std::string program;
    bool search_path;
    std::string argument;
  };
  std::vector<Call> calls;
  bool launch(const char* program, bool search_path, const char* argument) override {
    calls.push_back({program, search_path, argument ? argument : "<none>"});
    // Every launch reports false, the same result start_detached_process gives when the program is
    // missing.
    return false;
  }
};

// Children of this process, running or ended but not collected.
int child_processes() {
  int children = 0;
  // If /proc cannot be opened, this returns 0, as if there were no children.
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (dirent* entry = ::readdir(proc)) {
    // Every entry is tried as /proc/<name>/stat. Entries that are not processes have no such file,
    // so getline fails and they are skipped.
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name sits in parentheses and may itself contain spaces or ')', so parsing starts
    // after the last ')'. For example, "123 (my prog) Z 456 ..." gives state 'Z' and parent 456.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    // A child counts in any state, including 'Z', so an exited child that was never waited for is
    // still counted.
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid())
      ++children;
  }
  ::closedir(proc);
  return children;
}

bool wait_for(const std::function<bool()>& done) {
  // This polls up to 200 times, 25 ms apart, which is about five seconds. One last check follows,
  // so a condition that turns true at the very end still counts.
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return done();
}

class MenuActions : public ::testing::Test {
 protected:
  void SetUp() override {
    flow_window();
    // mkdtemp failing leaves the path empty, and nothing below could then work.
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(in_dir.ok());
    // The shared game state is reset so that each test starts from defaults: title frame 0, empty
    // score board and course table, and offline.
    game_flow = GameFlow{};
    game_flow.title_frame = 0;
    score_board = ScoreBoard{};
    course_table = CourseTable{};
    net_link.online_game = 0;
    // File dialogs are answered by the fixture's scripted chooser until TearDown unhooks it.
    set_file_dialog_service(&chooser);
  }
  void TearDown() override {
    // The services are unhooked because they point at the fixture's chooser or at a test's local
    // recorder, both of which are gone after this test.
    set_file_dialog_service(nullptr);
    set_process_launcher(nullptr);
    // A confirmation a test left open is answered "no", so it does not carry into the next test.
    if (game_flow.pending_confirmation) confirm_no(nullptr);
    delete_course_files(1);
  }
  TempDir dir;
  // Members are built in declaration order, so dir exists before this changes into it. They are
  // destroyed in reverse, so this returns to the previous directory before dir removes the tree.
  ScopedDirectory in_dir{dir.path()};
  ScriptedChooser chooser;
};

TEST_F(MenuActions, RestartAsksOnlyWhileItsLabelReadsRestart) {
  // Confirmation is only asked for while the item's label reads "Restart". With any other label,
  // pending_confirmation stays 0.
  set_restart_item_text("-------");
  confirm_restart(nullptr);
  EXPECT_EQ(game_flow.pending_confirmation, 0);
  set_restart_item_text("Restart");
  confirm_restart(nullptr);
  EXPECT_EQ(game_flow.pending_confirmation, 2);
}

TEST_F(MenuActions, LoadCourseWithPlayersStartsTheNewCourseAtHoleOne) {
  ASSERT_TRUE(write_two_hole_course(dir.file("two.cor")));
  score_board.player_count = 1;
  score_board.current_hole = 3;
  score_board.strokes[0][0] = 5;
  game_flow.goto_state = 2;
  editor.tool = 4;
  shot.camera_mode = 1;

  // An empty chooser answer is a cancelled dialog, and the mid-game state set above must survive
  // it.
  chooser.answer = "";  // cancelled: nothing changes
  load_course_menu(nullptr);
  EXPECT_EQ(score_board.current_hole, 3);
  EXPECT_EQ(game_flow.goto_state, 2);

  chooser.answer = dir.file("two.cor");
  load_course_menu(nullptr);
  EXPECT_EQ(course_table.course_hole_count, 2);
  EXPECT_EQ(score_board.current_hole, 1);
  EXPECT_EQ(game_flow.next_hole_counter, 1);
  EXPECT_EQ(game_flow.goto_state, 0);
  EXPECT_EQ(editor.tool, -1);
  EXPECT_EQ(score_board.strokes[0][0], 0);
  EXPECT_EQ(shot.camera_mode, 0);
  EXPECT_EQ(hole_grid.tee_state, 1);
  EXPECT_EQ(shot.putt_pressed, 0);
  EXPECT_TRUE(widgets.putt_button->isVisible());
  EXPECT_STREQ(current_file_title(1), "two.cor");
  struct stat st;
  // The load leaves leader_board2.lbh in the working directory, which here is the temporary
  // directory.
  EXPECT_EQ(::stat("leader_board2.lbh", &st), 0);
  // The load shows the putt button. It is hidden again because the window is shared by every test.
  widgets.putt_button->hide();
}

TEST_F(MenuActions, ACourseThatCannotLoadIsReportedAndRestartsTheGame) {
  score_board.player_count = 2;
  score_board.strokes[1][0] = 4;
  chooser.answer = dir.file("missing.cor");
  struct Recorder : MessageBoxService {
    int shown = 0;
    void show(const char*, const char*) override { ++shown; }
  } boxes;
  set_message_box_service(&boxes);
  load_course_menu(nullptr);
  // The box service is unhooked before the local recorder goes out of scope.
  set_message_box_service(nullptr);
  EXPECT_EQ(boxes.shown, 1);
  EXPECT_EQ(game_flow.main_menu_state, 1);
  EXPECT_EQ(score_board.player_count, 0);
  EXPECT_EQ(score_board.strokes[1][0], 0);
  EXPECT_EQ(game_flow.next_hole_counter, 0);
  widgets.putt_button->hide();
}

TEST_F(MenuActions, RestartDeletesTheUnpackedCourseAndNothingElse) {
  ASSERT_EQ(::mkdir(dir.file("courses").c_str(), 0755), 0);
  // The archive is written under courses/. Loading it unpacks its four members into courses/temp.
  ASSERT_TRUE(write_fixture_archive(dir.file("courses/two.cor"),
                                    {{"course_description_file.cdf", "2*3*a.top*tune.mid*4*b.top*NOMIDIFILEPRESENT*"},
                                     {"a.top", "hole a"},
                                     {"b.top", "hole b"},
                                     {"tune.mid", "MThd"}}));
  ASSERT_TRUE(load_course_archive(dir.file("courses/two.cor").c_str()));
  // A file the player put into courses/temp and a file beside the archive must both survive the
  // restart.
  std::ofstream(dir.file("courses/temp/notes.txt")) << "the player's own";
  std::ofstream(dir.file("courses/other.top")) << "hole";
  restart_game();
  struct Case {
    const char* path;
    bool kept;
  };
  const Case cases[] = {
      {"courses/temp/a.top", false},          {"courses/temp/b.top", false},
      {"courses/temp/tune.mid", false},       {"courses/temp/course_description_file.cdf", false},
      {"courses/temp/notes.txt", true},       {"courses/temp", true},
      {"courses/two.cor", true},              {"courses/other.top", true},
  };
  // Each path's existence is compared with the expected kept flag, and the path is printed when
  // they differ.
  for (const Case& c : cases) EXPECT_EQ(::access(dir.file(c.path).c_str(), F_OK) == 0, c.kept) << c.path;
  EXPECT_EQ(course_table.course_hole_count, 0);
  // A second restart finds nothing more to delete and keeps what is left.
  restart_game();
  EXPECT_EQ(::access(dir.file("courses/temp/notes.txt").c_str(), F_OK), 0);
  // The menu state and putt button are cleared so the shared globals and window do not leak into
  // later tests.
  game_flow.main_menu_state = 0;
  widgets.putt_button->hide();
}

TEST_F(MenuActions, LoadCourseOnlineOrWithoutPlayers) {
  net_link.online_game = 1;
  // When online, no file dialog opens; the online start role is set to 1 and the course is not
  // marked started.
  load_course_menu(nullptr);
  EXPECT_EQ(peer_traffic.online_course_started, 0);
  EXPECT_EQ(peer_traffic.online_start_role, 1);
  EXPECT_EQ(chooser.calls, 0);
  net_link.online_game = 0;
  peer_traffic = PeerTraffic{};

  score_board.player_count = 0;
  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "Pia");
  // With no players, no dialog opens either. The game returns to the main menu with the first
  // player's name cleared.
  load_course_menu(nullptr);
  EXPECT_EQ(chooser.calls, 0);
  EXPECT_EQ(game_flow.main_menu_state, 1);
  EXPECT_STREQ(score_board.player_names[0], "");
  EXPECT_EQ(course_table.course_hole_count, 0);
}

TEST_F(MenuActions, HelpOpensTheGamesPageWithTheDesktopsViewer) {
  ASSERT_EQ(::mkdir("DOCS", 0755), 0);
  std::ofstream("DOCS/zembrook.HTML") << "<html></html>";
  LaunchRecorder recorder;
  set_process_launcher(&recorder);
  open_help_file(nullptr);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].program, "xdg-open");
  EXPECT_TRUE(recorder.calls[0].search_path);
  // The argument must be the absolute path, built from the working directory, to
  // DOCS/zembrook.HTML.
  EXPECT_EQ(recorder.calls[0].argument, dir.path() + "/DOCS/zembrook.HTML");
}

TEST_F(MenuActions, DesignerStartsFromTheGamesDirectoryAndLeavesNoZombie) {
  {
    std::ofstream script(dir.file("Plotwright"));
    script << "#!/bin/sh\npwd > started\n";
  }
  ASSERT_EQ(::chmod(dir.file("Plotwright").c_str(), 0755), 0);
  start_designer(nullptr);
  // Success needs both the file to exist and no child of this process to remain, so an exit that
  // was never collected fails the test.
  ASSERT_TRUE(wait_for([&] { return std::ifstream(dir.file("started")).good() && child_processes() == 0; }))
      << "the course editor did not run, or its exit was not collected";
  std::string where;
  // Leading whitespace is skipped before the single line is read.
  std::getline(std::ifstream(dir.file("started")) >> std::ws, where);
  char real[4096];
  // The working directory is compared with realpath of the directory, so a directory reached
  // through a symbolic link still matches.
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(where, real);

  // Without the program nothing starts and nothing is reported.
  ::unlink(dir.file("Plotwright").c_str());
  // After the script is removed, start_designer is called only to show that it returns with
  // nothing started.
  EXPECT_FALSE(start_detached_process(dir.file("Plotwright").c_str(), false, nullptr));
  start_designer(nullptr);
}

}  // namespace
