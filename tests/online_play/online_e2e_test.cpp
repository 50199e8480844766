// Two real games play online against each other through a real rooms server, inside a private
// network namespace: each on its own virtual display and from its own copy of the run folder,
// driven with xdotool as two players would.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "failing_test.h"
#include "game_driver.h"

namespace {

constexpr int W = 600, H = 450;
// Every dialog of online play: 500 x 150 with its lower left corner here (PUI, from the bottom).
constexpr int DIALOG_X = W / 2 - 250, DIALOG_Y = H / 2 - 75;

bool near_grey(std::array<std::uint8_t, 3> c, int level, int tolerance = 12) {
  return std::abs(c[0] - level) <= tolerance && std::abs(c[1] - level) <= tolerance &&
         std::abs(c[2] - level) <= tolerance;
}

// The test process leaves the machine's network for one of its own, where ports 80 and 61111
// are free and nothing outside can be reached.
bool enter_private_network(std::string& why) {
  if (::unshare(CLONE_NEWNET) != 0) {
    why = std::string("cannot make a private network namespace (needs root): ") + std::strerror(errno);
    return false;
  }
  if (std::system("ip link set lo up") != 0) {
    why = "cannot bring up the loopback interface in the private namespace";
    return false;
  }
  return true;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RoomsServer {
 public:
  RoomsServer() {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string program = run_directory() + "/ZembrookRooms";
      ::execl(program.c_str(), program.c_str(), "--bind", "127.0.0.1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~RoomsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// A start script in the game's directory that runs the game with its standard error kept in
// "stderr.txt" there and its process id in "pid"; exec keeps the process, so the id and the exit
// status are the game's own.
std::string game_keeping_stderr(const std::string& directory) {
  const std::string script = directory + "/start-game.sh";
  std::ofstream(script) << "#!/bin/sh\necho $$ >'" << directory << "/pid'\nexec '" << run_directory()
                        << "/Zembrook' 2>'" << directory << "/stderr.txt'\n";
  ::chmod(script.c_str(), 0755);
  return script;
}

// What a crash or an abort leaves on standard error.
bool ended_badly(const std::string& error_output) {
  for (const char* sign : {"terminate called", "Aborted", "ERROR: AddressSanitizer", "runtime error:"})
    if (error_output.find(sign) != std::string::npos) return true;
  return false;
}

// One player's game and the steps a player takes in it. Every game writes the online trace
// (its message window's texts, its Putt button's inputs and its frame rate, with times) to its
// standard error, kept in its directory; a test that failed shows it, so a failure says what
// each game saw and did.
struct Player {
  Player(const std::string& player_label, const std::string& directory)
      : label(player_label),
        dir(directory),
        game(game_keeping_stderr(directory), directory,
             {"ALSOFT_DRIVERS=null", "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
              "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0", "ZEMBROOK_TRACE_ONLINE=1"}) {}
  // A game that stopped moving is still running here: where each of its threads stands says
  // whether its frame loop waits, spins or is blocked.
  ~Player() {
    if (!::testing::Test::HasFailure()) return;
    // A window over the game's own makes the game's pixels that window's: the list says
    // whether a check that read the game's window read the game.
    std::cout << "---- game " << label << ": the windows on its display, bottom to top (its own is " << window
              << ") ----\n"
              << game.describe_windows();
    std::cout << "---- game " << label << " (" << dir << "): its standard error and online trace ----\n"
              << read_file(dir + "/stderr.txt") << "---- end of game " << label << " ----" << std::endl;
    const std::string pid = read_file(dir + "/pid");
    if (pid.empty() || pid.find_first_not_of("0123456789\n") != std::string::npos) return;
    std::cout << "---- game " << label << ": its threads' stacks ----" << std::endl;
    std::system(("timeout 60 gdb -p " + pid.substr(0, pid.find('\n')) +
                 " -batch -nx -iex 'set debuginfod enabled off' -ex 'thread apply all bt 30' 2>&1 | grep -E '^(Thread|#)'")
                    .c_str());
    std::cout << "---- end of game " << label << "'s stacks ----" << std::endl;
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // A point of the window in PUI coordinates (from the bottom left).
  void click(int x, int y_from_bottom) {
    game.xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(H - y_from_bottom) +
                 " click 1");
  }
  void click_dialog(int x, int y) { click(DIALOG_X + x, DIALOG_Y + y); }
  Screenshot shot() { return game.screenshot_window(window); }
  bool wait_until(const std::function<bool()>& done, double seconds = 30) {
    for (int attempt = 0; attempt < seconds * 4; ++attempt) {
      if (done()) return true;
      game.xdotool("sleep 0.25");
    }
    return false;
  }
  // The dialogs' grey at a point given in PUI coordinates.
  bool grey_at(int x, int y_from_bottom) {
    Screenshot s = shot();
    return s.valid() && near_grey(s.at(x, H - y_from_bottom), 178);
  }
  // Clicks, and clicks again every two seconds, until `done` holds (a dialog may be rebuilt
  // under the pointer when a new room list arrives).
  bool click_until(int x, int y_from_bottom, const std::function<bool()>& done, int attempts = 10) {
    for (int i = 0; i < attempts; ++i) {
      click(x, y_from_bottom);
      if (wait_until(done, 2)) return true;
    }
    return false;
  }
  // A dialog's input line (pink, not the dialogs' grey) at this point of the dialog.
  bool input_at(int x, int y) {
    Screenshot s = shot();
    if (!s.valid()) return false;
    auto c = s.at(DIALOG_X + x, H - (DIALOG_Y + y));
    return c[0] > c[1] + 15 && c[0] > c[2] + 15;
  }
  // An online dialog is open: its frame's left and right edge regions show the dialogs' grey.
  bool dialog_open() { return grey_at(DIALOG_X + 5, DIALOG_Y + 145) && grey_at(DIALOG_X + 495, DIALOG_Y + 5); }

  // Title pictures, "Play Course", the player's name, "Ready To Play", "Play Online", and the
  // main rooms server: ends at the online menu.
  bool go_online(const std::string& name) {
    window = game.wait_for_window("No File Loaded.");
    if (window.empty()) return false;
    game.xdotool("sleep 1");
    click(W / 2, H / 2);
    game.xdotool("sleep 0.5");
    click(W / 2, H / 2);
    // "What would you like to do?" (350 x 150 from (125, 150)): "Play Course".
    if (!wait_until([&] { return grey_at(W / 2 - 160, H / 2 - 60); })) return false;
    click(125 + 90, 150 + 55);
    // The players dialog (500 x 350 from (50, 50)): the name, then "Ready To Play".
    if (!wait_until([&] { return grey_at(60, H / 2 - 140); })) return false;
    game.xdotool("type --delay 50 " + name);
    click(50 + 165, 50 + 45);
    game.xdotool("sleep 0.5");
    // "Where would you like to play?": "Play Online".
    click(125 + 90, 150 + 30);
    // The server choice: its first item is the main server; "OK".
    if (!wait_until([&] { return dialog_open(); })) return false;
    click_dialog(190, 20);
    // The online menu follows the room list.
    game.xdotool("sleep 1");
    bool ok = wait_until([&] { return dialog_open(); }, 60);
    return ok;
  }

  std::string label;
  std::string dir;
  ProgramUnderTest game;
  std::string window;
};

// The creator's course chooser (GTK) is answered with Return: the starter course is the only
// file in courses/. A Return that reaches the chooser before it can act on it is lost and the
// chooser stays open, so Return goes again every few seconds while the chooser shows, until the
// creator's window is titled with the course or `limit_seconds` have passed. Then the chooser
// must have left the game's window: one left over it would hide the game from its player and
// take the clicks meant for the game (and every later look at the window would read the
// chooser's pixels).
bool choose_starter_course(Player& creator, std::string& why, double limit_seconds = 30) {
  const std::string title = "Load 2-Player Online Course File";
  const std::string chooser = creator.game.wait_for_window(title, 90);
  if (chooser.empty()) {
    why = creator.label + " was never asked for the course";
    return false;
  }
  if (creator.game.answer_until(chooser, title, "Return",
                                [&] { return creator.game.window_shown(creator.window, "Starter_Nine.cor"); },
                                limit_seconds)) {
    // The game has the X server take the chooser away before it goes on to load the course,
    // so it is gone by the time the title changes; the short wait is only slack.
    std::vector<std::string> over;
    if (creator.wait_until([&] { return (over = creator.game.windows_over(creator.window)).empty(); }, 2))
      return true;
    why = "a window stayed over " + creator.label + "'s window after its course chooser closed:";
    for (const std::string& w : over) why += "\n  " + w;
    return false;
  }
  why = creator.label + " did not load the course";
  return false;
}

// The Putt button, (W-100, H-50)-(W-10, H-10) from the bottom, shows: two of its points in one picture.
bool putt_shown(Player& p) {
  Screenshot s = p.shot();
  return s.valid() && near_grey(s.at(W - 90, 20), 178) && near_grey(s.at(W - 20, 40), 178);
}

// Waits for `done` for as long as the games get somewhere. A turn begins only once the balls
// have settled in both games (a game tells the other it is ready only then), and the balls move
// a step per frame: on a loaded machine the frames come slowly and a fixed deadline ran out
// while both games were still working towards the turn. So the wait fails once neither game's
// picture has changed for `still_seconds` (the games are stuck, not slow), or after
// `limit_seconds` in all.
bool wait_while_games_move(const std::function<bool()>& done, std::initializer_list<Player*> games,
                           double still_seconds = 30, double limit_seconds = 180) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point last_change = start, last_look = start - std::chrono::seconds(10);
  std::vector<std::vector<std::uint8_t>> last(games.size());
  for (;;) {
    if (done()) return true;
    // The pictures are compared every two seconds only: reading them costs the games time.
    if (Clock::now() - last_look > std::chrono::seconds(2)) {
      last_look = Clock::now();
      std::size_t i = 0;
      for (Player* game : games) {
        Screenshot picture = game->shot();
        if (picture.valid() && picture.rgb != last[i]) {
          last[i] = std::move(picture.rgb);
          last_change = Clock::now();
        }
        ++i;
      }
    }
    const Clock::time_point now = Clock::now();
    if (now - last_change > std::chrono::duration<double>(still_seconds) ||
        now - start > std::chrono::duration<double>(limit_seconds))
      return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

TEST(OnlineEndToEnd, TwoPlayersMeetThroughTheRoomsServerAndPlayTheStarterCourse) {
  std::string why;
  if (!enter_private_network(why)) GTEST_SKIP() << why;
  RoomsServer server;
  ::sleep(1);
  ASSERT_TRUE(server.running()) << "ZembrookRooms did not start";

  const std::string dir_a = make_game_directory(), dir_b = make_game_directory();
  for (const std::string& dir : {dir_a, dir_b})
    std::ofstream(dir + "/Config.glf") << "w*n*600*450*0.7*0.7*0.7*Pink*Default*1.0*";
  Player a("A", dir_a), b("B", dir_b);
  ASSERT_TRUE(a.game.started() && b.game.started());

  // A creates a room.
  ASSERT_TRUE(a.go_online("Ann")) << "game A never showed the online menu";
  ASSERT_TRUE(a.click_until(DIALOG_X + 85, DIALOG_Y + 25, [&] { return a.input_at(100, 65); }))
      << "\"Create Game\" gave no game-name entry";
  a.game.xdotool("sleep 0.5 type --delay 50 Match");
  a.click_dialog(190, 25);  // "OK": the waiting dialog follows

  // B joins it: "Join Game", the room is the list's first item, "OK".
  ASSERT_TRUE(b.go_online("Bob")) << "game B never showed the online menu";
  const bool joined = b.click_until(DIALOG_X + 237, DIALOG_Y + 25, [&] { return b.input_at(100, 120); });
  ASSERT_TRUE(joined)
      << "\"Join Game\" gave no join list";
  b.click_dialog(190, 20);

  // A chooses the course: the starter course is the only file in courses/.
  ASSERT_TRUE(choose_starter_course(a, why)) << why;
  ASSERT_EQ(b.game.wait_for_window("Starter_Nine.cor", 60), b.window) << "B never loaded the received course";
  EXPECT_EQ(read_file(dir_b + "/courses/Starter_Nine.cor"), read_file(run_directory() + "/courses/Starter_Nine.cor"))
      << "the received course is not byte-exact";

  // A's turn: its Putt button shows; B's does not.
  ASSERT_TRUE(wait_while_games_move([&] { return putt_shown(a); }, {&a, &b})) << "A never got the Putt button";
  EXPECT_FALSE(putt_shown(b)) << "B may putt in A's turn";
  a.click(W - 55, H - 30);
  a.game.xdotool("sleep 0.5 mousemove --window " + a.window + " 360 250 sleep 0.7");
  a.game.xdotool("mousemove --window " + a.window + " 360 250 click 1");

  // Both balls roll and rest; then it is B's turn on both machines.
  ASSERT_TRUE(wait_while_games_move([&] { return putt_shown(b); }, {&a, &b})) << "B never got its turn";
  EXPECT_FALSE(putt_shown(a)) << "A may putt in B's turn";
  // The same shot left the same picture: once the views have settled, the middle of the two
  // windows (the balls and the hole, away from the widgets) matches.
  auto same_scene = [&] {
    Screenshot shot_a = a.shot(), shot_b = b.shot();
    if (!shot_a.valid() || !shot_b.valid()) return false;
    int differing = 0, compared = 0;
    for (int y = 60; y < 300; y += 3)
      for (int x = 200; x < 500; x += 3) {
        auto pa = shot_a.at(x, y), pb = shot_b.at(x, y);
        ++compared;
        if (std::abs(pa[0] - pb[0]) + std::abs(pa[1] - pb[1]) + std::abs(pa[2] - pb[2]) > 30) ++differing;
      }
    return differing < compared / 100;
  };
  EXPECT_TRUE(a.wait_until(same_scene, 20)) << "A and B show different scenes after A's shot";

  // B putts in its turn, and A gets the next one.
  b.click(W - 55, H - 30);
  b.game.xdotool("sleep 0.5 mousemove --window " + b.window + " 240 200 sleep 0.7");
  b.game.xdotool("mousemove --window " + b.window + " 240 200 click 1");
  EXPECT_TRUE(wait_while_games_move([&] { return putt_shown(a); }, {&a, &b})) << "the turn never came back to A";
  EXPECT_TRUE(a.wait_until(same_scene, 20)) << "A and B show different scenes after B's shot";

  // A chat line typed in A appears in B's message window (its text box above the chat line).
  Screenshot before = b.shot();
  a.click(40, 12);
  a.game.xdotool("type --delay 30 hello");
  a.game.xdotool("key Return");
  EXPECT_TRUE(b.wait_until([&] {
    Screenshot now = b.shot();
    int changed = 0;
    for (int y = H - 25 - H / 4 + 5; y < H - 30; y += 2)
      for (int x = 5; x < W / 2 - 140; x += 2) {
        auto p = now.at(x, y), q = before.at(x, y);
        if (p != q) ++changed;
      }
    return changed > 20;
  })) << "A's chat line never showed in B";

  // B quits: "Quit" above its message window, then "YES"; A is told.
  b.click(165, H / 4 + 35);
  ASSERT_TRUE(b.wait_until([&] { return b.dialog_open(); })) << "no quit question";
  b.click_dialog(190, 25);
  EXPECT_TRUE(a.wait_until([&] { return a.dialog_open(); }, 60)) << "A never heard that B quit";
  std::system(("rm -rf '" + dir_a + "' '" + dir_b + "'").c_str());
}

// The creator makes a room, the joiner joins it and the creator picks the starter course; true
// once the joiner has loaded it (the creator's chooser shows and is answered on the way).
bool meet_and_start_course(Player& creator, Player& joiner, const std::string& joiner_name) {
  if (!creator.click_until(DIALOG_X + 85, DIALOG_Y + 25, [&] { return creator.input_at(100, 65); })) {
    ADD_FAILURE() << "\"Create Game\" gave no game-name entry";
    return false;
  }
  creator.game.xdotool("sleep 0.5 type --delay 50 Match");
  creator.click_dialog(190, 25);
  if (!joiner.go_online(joiner_name)) {
    ADD_FAILURE() << joiner_name << " never showed the online menu";
    return false;
  }
  if (!joiner.click_until(DIALOG_X + 237, DIALOG_Y + 25, [&] { return joiner.input_at(100, 120); })) {
    ADD_FAILURE() << "\"Join Game\" gave no join list";
    return false;
  }
  joiner.click_dialog(190, 20);
  std::string why;
  if (!choose_starter_course(creator, why)) {
    ADD_FAILURE() << why;
    return false;
  }
  if (joiner.game.wait_for_window("Starter_Nine.cor", 60) != joiner.window) {
    ADD_FAILURE() << joiner_name << " never loaded the received course";
    return false;
  }
  return true;
}

// Leaving the game in the middle of an online game, by Esc and "Yes" and by closing the window:
// the game ends cleanly with status 0 and the opponent is told at once, not after the 30 s
// time-out.
TEST(OnlineEndToEnd, LeavingTheGameWhileOnlineEndsCleanlyAndTellsTheOpponent) {
  std::string why;
  if (!enter_private_network(why)) GTEST_SKIP() << why;
  RoomsServer server;
  ::sleep(1);
  ASSERT_TRUE(server.running()) << "ZembrookRooms did not start";

  const std::string dir_a = make_game_directory(), dir_b = make_game_directory(), dir_c = make_game_directory();
  for (const std::string& dir : {dir_a, dir_b, dir_c})
    std::ofstream(dir + "/Config.glf") << "w*n*600*450*0.7*0.7*0.7*Pink*Default*1.0*";
  Player a("A", dir_a), b("B", dir_b);
  ASSERT_TRUE(a.game.started() && b.game.started());
  ASSERT_TRUE(a.go_online("Ann")) << "game A never showed the online menu";
  ASSERT_TRUE(meet_and_start_course(a, b, "Bob"));
  ASSERT_TRUE(a.wait_until([&] { return !a.dialog_open(); }, 10)) << "A still shows a dialog in the game";

  // B: Esc, then "Yes" in "Do you really wish to exit the game?".
  b.game.xdotool("mousemove --window " + b.window + " 300 200 key --window " + b.window + " Escape");
  ASSERT_TRUE(b.wait_until([&] { return b.dialog_open(); }, 10)) << "Esc asked nothing";
  b.click_dialog(190, 20);
  EXPECT_EQ(b.game.wait_for_exit(15), 0) << "leaving by Esc did not end the game with status 0";
  EXPECT_FALSE(ended_badly(read_file(dir_b + "/stderr.txt"))) << read_file(dir_b + "/stderr.txt");
  EXPECT_TRUE(a.wait_until([&] { return a.dialog_open(); }, 8)) << "A was not told that B left";

  // A takes the notice back to the room list, a third player joins its new room, and A closes
  // its window in the middle of that game.
  // The notice's "OK"; the online menu follows in the same place ("Create Game" below is
  // clicked until it answers).
  a.click_dialog(250, 25);
  Player c("C", dir_c);
  ASSERT_TRUE(c.game.started());
  ASSERT_TRUE(meet_and_start_course(a, c, "Cid"));
  ASSERT_TRUE(c.wait_until([&] { return !c.dialog_open(); }, 10)) << "C still shows a dialog in the game";
  a.game.close_window(a.window);
  EXPECT_EQ(a.game.wait_for_exit(15), 0) << "closing the window did not end the game with status 0";
  EXPECT_FALSE(ended_badly(read_file(dir_a + "/stderr.txt"))) << read_file(dir_a + "/stderr.txt");
  EXPECT_TRUE(c.wait_until([&] { return c.dialog_open(); }, 8)) << "C was not told that A left";

  // C, online with nobody in its room, closes its window as well.
  c.game.close_window(c.window);
  EXPECT_EQ(c.game.wait_for_exit(15), 0);
  EXPECT_FALSE(ended_badly(read_file(dir_c + "/stderr.txt"))) << read_file(dir_c + "/stderr.txt");
  std::system(("rm -rf '" + dir_a + "' '" + dir_b + "' '" + dir_c + "'").c_str());
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_PLAIN_TEST_FOR_EXIT_STATUS(OnlineEndToEnd)
