// Leader boards: defaults per course length, reading damaged files, inserting totals and
// rewriting the file, in a temporary directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/hole/course_table.h"
#include "core/flow/leader_board.h"
#include "core/flow/score_board.h"
#include "../platform/file_size_limit.h"
#include "temp_dir.h"

namespace {

// Copies the whole file byte for byte, so stars and a missing final newline can be compared
// exactly; a file that cannot be opened also comes back as an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file's content with exactly the given bytes and adds no newline, so each case
// controls every character the reader sees.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Entry {
  std::string name;
  int score;
};

// Lists the board rank by rank, rank 1 first, from its parallel name and score arrays.
std::vector<Entry> entries(const LeaderBoard& board) {
  std::vector<Entry> out;
  for (int i = 0; i < LEADER_ENTRIES; ++i) out.push_back({board.leader_names[i], board.leader_scores[i]});
  return out;
}

// Checks every rank and reports the case and the 1-based rank on a mismatch; want is indexed
// without a check, so it must hold at least LEADER_ENTRIES entries.
void expect_board(const LeaderBoard& board, const std::vector<Entry>& want, const std::string& context) {
  auto got = entries(board);
  for (int i = 0; i < LEADER_ENTRIES; ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << context << ", rank " << i + 1;
    EXPECT_EQ(got[i].score, want[i].score) << context << ", rank " << i + 1;
  }
}

// read_leader_board and update_leader_board work on the global course table, score board and
// leader board, so each test resets all three to their empty values and gets its own TempDir.
class LeaderBoardFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    course_table = CourseTable{};
    score_board = ScoreBoard{};
    leader_board = LeaderBoard{};
  }
  TempDir dir;
};

TEST_F(LeaderBoardFiles, MissingFileGivesTheDefaultsAndIsCreatedEmpty) {
  struct Case {
    int holes;
    std::vector<Entry> want;
  };
  // Defaults start at four strokes per hole and rise by two per rank: 9 holes gives 36 to 44, and
  // 0 holes gives 0 to 8.
  const std::vector<Case> cases = {
      {9, {{"Tarn V.", 36}, {"Oswin K.", 38}, {"Milo F.", 40}, {"Rufus T.", 42}, {"Nils P.", 44}}},
      {0, {{"Tarn V.", 0}, {"Oswin K.", 2}, {"Milo F.", 4}, {"Rufus T.", 6}, {"Nils P.", 8}}},
      {18, {{"Tarn V.", 72}, {"Oswin K.", 74}, {"Milo F.", 76}, {"Rufus T.", 78}, {"Nils P.", 80}}},
  };
  // The board file is found by a relative name built from the hole count, so the working directory
  // is the temporary one while the test runs.
  ScopedDirectory in(dir.path());
  ASSERT_TRUE(in.ok());
  for (const Case& c : cases) {
    course_table.course_hole_count = c.holes;
    read_leader_board();
    expect_board(leader_board, c.want, std::to_string(c.holes) + " holes");
    // Reading a missing board creates leader_board<holes>.lbh with no content; the defaults stay
    // in memory and are not written out.
    std::string name = "leader_board" + std::to_string(c.holes) + ".lbh";
    std::ifstream created(dir.file(name));
    EXPECT_TRUE(created.good()) << name << " was not created";
    EXPECT_EQ(read_text(dir.file(name)), "");
  }
}

TEST_F(LeaderBoardFiles, ReadsWellFormedAndDamagedFiles) {
  const std::string long_name(40, 'x');
  struct Case {
    std::string label, content;
    std::vector<Entry> want;
  };
  // Read with 5 holes, whose defaults are 20 to 28. A rejected score returns that rank to its
  // default name and score, while the other ranks keep what was read and are not sorted again. In
  // the last case 4 and -1 fall below the hole count and are rejected, 5 is accepted, and Bo's 5
  // stays at rank 2 below the default 20. An over-long digit run becomes INT_MAX, and a sign,
  // letter or blank rejects the score.
  const std::vector<Case> cases = {
      {"well formed", "Ann*30*Bo*31*Cy*40*Di*41*Ed*50*",
       {{"Ann", 30}, {"Bo", 31}, {"Cy", 40}, {"Di", 41}, {"Ed", 50}}},
      {"empty file keeps the defaults", "",
       {{"Tarn V.", 20}, {"Oswin K.", 22}, {"Milo F.", 24}, {"Rufus T.", 26}, {"Nils P.", 28}}},
      {"entries cut off keep their rank's default", "Ann*30*Bo*",
       {{"Ann", 30}, {"Oswin K.", 22}, {"Milo F.", 24}, {"Rufus T.", 26}, {"Nils P.", 28}}},
      {"last field without its star", "Ann*30*Bo*31*Cy*40*Di*41*Ed*50",
       {{"Ann", 30}, {"Bo", 31}, {"Cy", 40}, {"Di", 41}, {"Ed", 50}}},
      {"a long name is cut to 24 and the fields stay in step", long_name + "*30*Bo*31*Cy*40*Di*41*Ed*50*",
       {{std::string(24, 'x'), 30}, {"Bo", 31}, {"Cy", 40}, {"Di", 41}, {"Ed", 50}}},
      {"scores that are not plain digits keep their rank's default",
       "Ann*99999999999999999999*Bo*-99999999999999999999*Cy*abc*Di* 7x*Ed*+5*",
       {{"Ann", INT_MAX}, {"Oswin K.", 22}, {"Milo F.", 24}, {"Rufus T.", 26}, {"Nils P.", 28}}},
      {"a board once written back with zeros", "Ann*30*Bo*0**0**0**0*",
       {{"Ann", 30}, {"Oswin K.", 22}, {"Milo F.", 24}, {"Rufus T.", 26}, {"Nils P.", 28}}},
      {"totals no course of this length can make", "Ann*4*Bo*5**31*Cy*-1*Di*33*",
       {{"Tarn V.", 20}, {"Bo", 5}, {"", 31}, {"Rufus T.", 26}, {"Di", 33}}},
  };
  for (const Case& c : cases) {
    std::string path = dir.file("board.lbh");
    write_text(path, c.content);
    // A fresh board is used each time: the reader fills in the defaults for the hole count it is
    // given, as the empty-file case shows.
    LeaderBoard board;
    read_leader_board_file(path.c_str(), 5, board);
    expect_board(board, c.want, c.label);
  }
}

// insert_leader_entry returns the 1-based rank taken, or 0 when the total does not enter. A new
// total goes below every entry whose score is equal or lower: 44 against a fifth of 44 stays out,
// 36 lands at rank 2 under the existing 36, and a second 30 lands right under the first.
TEST_F(LeaderBoardFiles, InsertionFollowsTheStrictlyGreaterRule) {
  struct Case {
    std::string label;
    std::vector<Entry> inserts;
    std::vector<int> ranks;
    std::vector<Entry> want;
  };
  // Start board: 36 38 40 42 44 (9 holes).
  const std::vector<Case> cases = {
      {"a total equal to the fifth is not entered", {{"Al", 44}}, {0},
       {{"Tarn V.", 36}, {"Oswin K.", 38}, {"Milo F.", 40}, {"Rufus T.", 42}, {"Nils P.", 44}}},
      {"a better total drops the fifth", {{"Al", 39}}, {3},
       {{"Tarn V.", 36}, {"Oswin K.", 38}, {"Al", 39}, {"Milo F.", 40}, {"Rufus T.", 42}}},
      {"a tie ranks below the entry already there", {{"Al", 36}}, {2},
       {{"Tarn V.", 36}, {"Al", 36}, {"Oswin K.", 38}, {"Milo F.", 40}, {"Rufus T.", 42}}},
      {"tied players keep their order", {{"Al", 30}, {"Bea", 30}}, {1, 2},
       {{"Al", 30}, {"Bea", 30}, {"Tarn V.", 36}, {"Oswin K.", 38}, {"Milo F.", 40}}},
  };
  for (const Case& c : cases) {
    LeaderBoard board;
    set_default_leader_board(board, 9);
    for (std::size_t i = 0; i < c.inserts.size(); ++i)
      EXPECT_EQ(insert_leader_entry(board, c.inserts[i].name.c_str(), c.inserts[i].score), c.ranks[i]) << c.label;
    expect_board(board, c.want, c.label);
  }
}

TEST_F(LeaderBoardFiles, UpdateAddsEveryPlayersTotalAndRewritesTheFile) {
  ScopedDirectory in(dir.path());
  ASSERT_TRUE(in.ok());
  write_text(dir.file("leader_board3.lbh"), "Ann*9*Bo*10*Cy*12*Di*13*Ed*14*");
  course_table.course_hole_count = 3;
  score_board.player_count = 2;
  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "Pia");
  std::snprintf(score_board.player_names[1], PLAYER_NAME_SIZE, "Quinn");
  const int p1[] = {3, 4, 4}, p2[] = {2, 3, 4};  // 11 and 9
  for (int h = 0; h < 3; ++h) {
    score_board.strokes[0][h] = p1[h];
    score_board.strokes[1][h] = p2[h];
  }
  score_board.strokes[0][3] = 50;  // beyond the course: never counted
  // The hole count of 3 picks leader_board3.lbh, which is loaded here into the global board.
  read_leader_board();
  // The file changing after the start does not matter: the table read then is updated.
  write_text(dir.file("leader_board3.lbh"), "Zed*1*");
  update_leader_board();
  // Quinn's 9 ties Ann and goes under her, Pia's 11 goes under Bo, and Di and Ed drop off; each
  // field is written with a trailing star and there is no newline.
  EXPECT_EQ(read_text(dir.file("leader_board3.lbh")), "Ann*9*Quinn*9*Bo*10*Pia*11*Cy*12*");
}

TEST_F(LeaderBoardFiles, ADamagedBoardStillTakesNewTotals) {
  ScopedDirectory in(dir.path());
  ASSERT_TRUE(in.ok());
  // What a cut board looked like after an older game had written it back.
  write_text(dir.file("leader_board2.lbh"), "Ann*0*Bo*-2147483648*Cy*0**0**0*");
  course_table.course_hole_count = 2;
  score_board.player_count = 1;
  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "Pia");
  score_board.strokes[0][0] = 3;
  score_board.strokes[0][1] = 6;
  read_leader_board();
  update_leader_board();
  // With 2 holes every stored score is 0 or negative and is rejected, which leaves the defaults 8,
  // 10, 12, 14 and 16; Pia's 3+6 = 9 enters at rank 2 and Nils P. drops off.
  EXPECT_EQ(read_text(dir.file("leader_board2.lbh")), "Tarn V.*8*Pia*9*Oswin K.*10*Milo F.*12*Rufus T.*14*");
}

TEST_F(LeaderBoardFiles, UpdateStaysWithinEighteenHolesAndKeepsTheFieldsOfStarredNames) {
  ScopedDirectory in(dir.path());
  ASSERT_TRUE(in.ok());
  course_table.course_hole_count = 30;  // more than a course can hold
  score_board.player_count = 9;          // more than can play
  // A star inside a name would split the stored fields; the name reads back as Ab, so the star is
  // gone by the time the board is read again and the five entries stay aligned.
  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "A*b");
  // Eighteen strokes of 1 make 18 for the first player; players 1 to 3 make 1800, which is higher
  // than every default, so they do not enter.
  for (int h = 0; h < 18; ++h) score_board.strokes[0][h] = 1;
  for (int p = 1; p < 4; ++p)
    for (int h = 0; h < 18; ++h) score_board.strokes[p][h] = 100;
  read_leader_board();
  update_leader_board();
  LeaderBoard again;
  // The file name and the defaults from 72 show that the 30 holes were treated as 18.
  read_leader_board_file(dir.file("leader_board18.lbh").c_str(), 18, again);
  expect_board(again, {{"Ab", 18}, {"Tarn V.", 72}, {"Oswin K.", 74}, {"Milo F.", 76}, {"Rufus T.", 78}},
               "18-hole board");
}

TEST_F(LeaderBoardFiles, NoCourseNoUpdateAndUnwritableFilesAreQuiet) {
  ScopedDirectory in(dir.path());
  ASSERT_TRUE(in.ok());
  course_table.course_hole_count = 0;
  score_board.player_count = 1;
  std::snprintf(score_board.player_names[0], PLAYER_NAME_SIZE, "Pia");
  // With no holes, the read creates an empty leader_board0.lbh and the update writes nothing into
  // it.
  read_leader_board();
  update_leader_board();
  EXPECT_EQ(read_text(dir.file("leader_board0.lbh")), "") << "a course that did not load made no score";

  // A folder where the file should be: defaults stay, nothing is written.
  std::string blocked = dir.file("blocked");
  ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
  LeaderBoard board;
  read_leader_board_file(blocked.c_str(), 2, board);
  expect_board(board, {{"Tarn V.", 8}, {"Oswin K.", 10}, {"Milo F.", 12}, {"Rufus T.", 14}, {"Nils P.", 16}},
               "unreadable board");
  EXPECT_FALSE(write_leader_board_file(blocked.c_str(), board));

  // A full disk while the board is written: the old board stays whole.
  const std::string old = "Ann*9*Bo*10*Cy*12*Di*13*Ed*14*";
  write_text(dir.file("leader_board3.lbh"), old);
  course_table.course_hole_count = 3;
  // Pia, still the one player, now makes 6, which would take rank 1, so any write that finished
  // would change the file.
  for (int h = 0; h < 3; ++h) score_board.strokes[0][h] = 2;
  read_leader_board();
  {
    // Files are limited to 8 bytes inside this scope, which is shorter than the new board text;
    // the check below holds only if a failed write leaves the previous file in place.
    ScopedFileSizeLimit full_disk(8);
    update_leader_board();
  }
  EXPECT_EQ(read_text(dir.file("leader_board3.lbh")), old);
}

}  // namespace
