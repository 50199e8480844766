// The stroke-result table, the digit test and the score card and leader board layouts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/flow/leader_board.h"
#include "core/flow/score_rules.h"

namespace {

// The table is looked up through stroke_result_index for each case. One stroke is a hole in one
// even on par 1. Both 8 on par 3 and 12 on par 2 are Pitiful. Both 2 on par 6 (four under) and 3
// on par 9 (six under) are Condor.
TEST(StrokeResult, EveryRowOfTheTable) {
  struct Case {
    int strokes, par;
    std::string picture;
    int red, green, blue, slot;
  };
  const std::vector<Case> cases = {
      {1, 1, "Hole_In_One.bmp", 174, 17, 255, 21},  // a hole in one on par 1 is not a par
      {1, 5, "Hole_In_One.bmp", 174, 17, 255, 21},
      {3, 3, "Par.bmp", 250, 0, 206, 15},
      {4, 3, "Bogey.bmp", 255, 157, 17, 16},
      {5, 3, "Double_Bogey.bmp", 7, 133, 141, 17},
      {6, 3, "Triple_Bogey.bmp", 128, 8, 65, 18},
      {7, 3, "Quadruple_Bogey.bmp", 81, 104, 10, 19},
      {8, 3, "Pitiful_Bogey.bmp", 241, 186, 244, 20},
      {12, 2, "Pitiful_Bogey.bmp", 241, 186, 244, 20},
      {2, 3, "Birdie.bmp", 1, 225, 212, 14},
      {3, 5, "Eagle.bmp", 17, 56, 255, 13},
      {2, 5, "Albatross.bmp", 250, 29, 0, 12},
      {2, 6, "Condor.bmp", 255, 255, 0, 11},
      {3, 9, "Condor.bmp", 255, 255, 0, 11},
  };
  for (const Case& c : cases) {
    const StrokeResultRow& row = STROKE_RESULTS[stroke_result_index(c.strokes, c.par)];
    std::string label = std::to_string(c.strokes) + " on par " + std::to_string(c.par);
    EXPECT_EQ(row.picture, c.picture) << label;
    EXPECT_EQ(row.red, c.red) << label;
    EXPECT_EQ(row.green, c.green) << label;
    EXPECT_EQ(row.blue, c.blue) << label;
    EXPECT_EQ(row.sound_slot, c.slot) << label;
  }
}

TEST(StrokeResult, ExtremeCountsStayInTheTable) {
  // These pairs make strokes minus par overflow int, for example 2147483647 minus -2147483648, and
  // the index must still fall inside the table.
  for (int strokes : {0, -5, 2147483647, -2147483647 - 1})
    for (int par : {0, 9, 2147483647, -2147483647 - 1}) {
      int i = stroke_result_index(strokes, par);
      EXPECT_GE(i, 0);
      EXPECT_LT(i, STROKE_RESULT_ROWS);
    }
}

TEST(ScoreText, IsAllDigits) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"", 0}, {"0", 0}, {"123", 0}, {"12a", 1}, {" 1", 1}, {"-1", 1}, {"Out", 1}};
  for (auto [text, want] : cases) EXPECT_EQ(is_all_digits(text), want) << '"' << text << '"';
}

TEST(ScoreText, CardTextPositionsAndAdjustments) {
  // 600 x 450: column 1 at 70, column c at 80 + 34c; row 1 at 328, row 3 at 286.
  struct Case {
    int column, row;
    const char* text;
    int x, y;
    std::string shown;
  };
  // Row r lies at 328 minus trunc((r-1) x 21.3), and the text is drawn one pixel right of its
  // column and one pixel lower. For example, row 7 is 328 - 127 = 201, drawn at 200. Column 10 and
  // column 12 shift left 4 on row 7, and column 11 shifts left 8. The totals on row 9 of column 12
  // move right 14, 9 or 1 for one, two or three digits.
  const std::vector<Case> cases = {
      {1, 1, "Hole", 71, 327, "Hole"},
      {1, 3, "Bartholomew", 71, 285, "Bart."},  // nine-plus letters: four and a dot
      {1, 3, "Anna", 71, 285, "Anna"},
      {2, 1, "1", 81 + 68, 327, "1"},
      {10, 7, "18", 81 + 340 - 4, 328 - 127 - 1, "18"},
      {11, 1, "Out", 81 + 374 - 8, 327, "Out"},
      {11, 1, "OUT", 81 + 374 - 8, 327, "OUT"},
      {11, 3, "123", 81 + 374 - 8, 285, "123"},
      {12, 7, "Total", 81 + 408 - 4, 328 - 127 - 1, "Total"},
      {12, 9, "7", 81 + 408 + 14, 328 - 170 - 1, "7"},
      {12, 9, "72", 81 + 408 + 9, 328 - 170 - 1, "72"},
      {12, 9, "100", 81 + 408 + 1, 328 - 170 - 1, "100"},
      {5, 4, "x1", 81 + 170, 328 - 63 - 1, "x1"},
  };
  for (const Case& c : cases) {
    PlacedText p = place_card_text(c.column, c.row, c.text, 600, 450);
    std::string label = std::string(c.text) + " at column " + std::to_string(c.column);
    EXPECT_EQ(p.x, c.x) << label;
    EXPECT_EQ(p.y, c.y) << label;
    EXPECT_EQ(p.text, c.shown) << label;
  }
  // A 400-letter text is cut to 254 characters.
  EXPECT_EQ(place_card_text(2, 1, std::string(400, 'a').c_str(), 600, 450).text.size(), 254u);
}

// The cells of a card as "column,row" -> text.
std::map<std::string, std::string> card(int holes, int players, int current_hole, const int (&strokes)[4][18]) {
  static int par[19];
  // Par is indexed from 1: holes 1 to 9 are par 3 and holes 10 to 18 are par 4. Index 0 is unused.
  for (int h = 1; h <= 18; ++h) par[h] = h <= 9 ? 3 : 4;
  static const char* const names[4] = {"Anna", "Bartholomew", "Cy", "Di"};
  CardInputs in;
  in.hole_count = holes;
  in.player_count = players;
  in.current_hole = current_hole;
  in.par = par;
  in.strokes = strokes;
  in.names = names;
  std::map<std::string, std::string> cells;
  // Each cell is keyed as "column,row", so the tests can check single cells or their absence.
  for (const ScreenCell& c : score_card_cells(in)) cells[std::to_string(c.column) + "," + std::to_string(c.row)] = c.text;
  return cells;
}

TEST(ScoreCard, FiveHoleCourseShowsFrontTotalsFromItsLastHole) {
  int strokes[4][18] = {};
  for (int h = 0; h < 4; ++h) strokes[0][h] = 2;
  strokes[1][0] = 5;
  auto on_hole_4 = card(5, 2, 4, strokes);
  EXPECT_EQ(on_hole_4["1,1"], "Hole");
  EXPECT_EQ(on_hole_4["6,1"], "5");
  EXPECT_EQ(on_hole_4.count("7,1"), 0u) << "no column for hole 6";
  EXPECT_EQ(on_hole_4["11,1"], "Out");
  // The par total for five holes of par 3 is 15.
  EXPECT_EQ(on_hole_4["11,2"], "15");
  EXPECT_EQ(on_hole_4["2,3"], "2");
  EXPECT_EQ(on_hole_4["1,4"], "Bartholomew");
  EXPECT_EQ(on_hole_4.count("3,4"), 0u) << "unplayed holes stay blank";
  EXPECT_EQ(on_hole_4.count("11,3"), 0u) << "no front total before hole 5";
  EXPECT_EQ(on_hole_4.count("1,5"), 0u) << "only two players";
  EXPECT_EQ(on_hole_4.count("1,7"), 0u) << "no back nine on a short course";

  strokes[0][4] = 3;
  auto on_hole_5 = card(5, 2, 5, strokes);
  // Player 1's front total is 4 x 2 + 3 = 11. It appears once hole 5, the last hole, has been
  // reached.
  EXPECT_EQ(on_hole_5["11,3"], "11");
  EXPECT_EQ(on_hole_5.count("11,4"), 0u) << "player 2 has not played hole 5";
}

TEST(ScoreCard, TwelveHoleCourseShowsOutFromHoleTenAndTotalsFromHoleTwelve) {
  int strokes[4][18] = {};
  for (int h = 0; h < 11; ++h) strokes[0][h] = 3;
  auto on_hole_9 = card(12, 1, 9, strokes);
  EXPECT_EQ(on_hole_9.count("11,3"), 0u);
  // Holes 10 to 12 fill columns 2 to 4 of the back rows. The par "In" is 3 x 4 = 12, and the total
  // is 9 x 3 + 12 = 39.
  EXPECT_EQ(on_hole_9["4,7"], "12");
  EXPECT_EQ(on_hole_9["11,7"], "In");
  EXPECT_EQ(on_hole_9["12,7"], "Total");
  EXPECT_EQ(on_hole_9["11,8"], "12");
  EXPECT_EQ(on_hole_9["12,8"], "39");
  EXPECT_EQ(on_hole_9.count("1,9"), 0u) << "back-nine names only after hole 9";

  auto on_hole_11 = card(12, 1, 11, strokes);
  // On hole 11, the front nine of three strokes each gives 27.
  EXPECT_EQ(on_hole_11["11,3"], "27");
  EXPECT_EQ(on_hole_11["1,9"], "Anna");
  EXPECT_EQ(on_hole_11["3,9"], "3");
  EXPECT_EQ(on_hole_11.count("11,9"), 0u);

  strokes[0][11] = 4;
  auto finished = card(12, 1, 13, strokes);
  // The back total is 3 + 3 + 4 = 10, and the total is 27 + 10 = 37.
  EXPECT_EQ(finished["11,9"], "10");
  EXPECT_EQ(finished["12,9"], "37");
}

TEST(ScoreCard, CountsOutsideTheirRangesAreHeld) {
  int strokes[4][18] = {};
  for (auto& row : strokes)
    for (int& n : row) n = 1;
  // 40 holes, 9 players and hole 41 are held at 18 holes and the last player row 12, where 18
  // strokes of one each show. No row 13 appears.
  auto cells = card(40, 9, 41, strokes);
  EXPECT_EQ(cells["10,7"], "18");
  EXPECT_EQ(cells["12,12"], "18");
  EXPECT_EQ(cells.count("1,13"), 0u);
  // A course of zero holes yields no cells at all.
  EXPECT_TRUE(card(0, 4, 1, strokes).empty());
}

TEST(LeaderBoardScreen, CellsAndPositions) {
  LeaderBoard board;
  set_default_leader_board(board, 1);
  std::map<std::string, std::string> cells;
  for (const ScreenCell& c : leader_board_cells(board, 1)) cells[std::to_string(c.column) + "," + std::to_string(c.row)] = c.text;
  EXPECT_EQ(cells["4,1"], "LEADER BOARD FOR 1 HOLE.");
  EXPECT_EQ(cells["2,3"], "Rank");
  EXPECT_EQ(cells["6,3"], "Name");
  EXPECT_EQ(cells["12,3"], "Score");
  EXPECT_EQ(cells["2,5"], "  1) ");
  EXPECT_EQ(cells["6,5"], "Tarn V.");
  EXPECT_EQ(cells["12,5"], "   4");
  EXPECT_EQ(cells["6,13"], "Nils P.");
  // The title says "HOLE" for one hole and "HOLES" for nine.
  EXPECT_EQ(leader_board_cells(board, 9)[0].text, "LEADER BOARD FOR 9 HOLES.");

  PlacedText first = place_board_text(1, 4, "x", 600, 450);
  EXPECT_EQ(first.x, 70 + 102 + 1);
  EXPECT_EQ(first.y, 327);
  PlacedText fifth = place_board_text(13, 12, "x", 600, 450);
  EXPECT_EQ(fifth.x, 70 + 374 + 1);
  EXPECT_EQ(fifth.y, 328 - 255 + 48 - 1);  // trunc(12 x 21.3) = 255, plus trunc(8 x 6)
}

}  // namespace
