// Pure rules of the score screens: stroke results, the score card layout and the leader board layout.
#include "core/flow/score_rules.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "core/flow/leader_board.h"

// stroke_result_index depends on this order: 0 is a hole in one, 1..6 run from par to pitiful
// bogey by strokes over par, and 7..10 run from birdie to condor by strokes under par.
const StrokeResultRow STROKE_RESULTS[STROKE_RESULT_ROWS] = {
    {"hole in one", "Hole_In_One.bmp", 174, 17, 255, 21},
    {"par", "Par.bmp", 250, 0, 206, 15},
    {"bogey", "Bogey.bmp", 255, 157, 17, 16},
    {"double bogey", "Double_Bogey.bmp", 7, 133, 141, 17},
    {"triple bogey", "Triple_Bogey.bmp", 128, 8, 65, 18},
    {"quadruple bogey", "Quadruple_Bogey.bmp", 81, 104, 10, 19},
    {"pitiful bogey", "Pitiful_Bogey.bmp", 241, 186, 244, 20},
    {"birdie", "Birdie.bmp", 1, 225, 212, 14},
    {"eagle", "Eagle.bmp", 17, 56, 255, 13},
    {"albatross", "Albatross.bmp", 250, 29, 0, 12},
    {"condor", "Condor.bmp", 255, 255, 0, 11},
};

int stroke_result_index(int strokes, int par) {
  // This is checked before par, so one stroke on a par 3 is a hole in one rather than an eagle.
  if (strokes == 1) return 0;
  // The difference is taken in long long, so extreme ints cannot overflow while it is computed.
  long long over = static_cast<long long>(strokes) - par;
  // 0 over gives 1 (par), 2 over gives 3 (double bogey), and 5 or more over all give 6.
  if (over >= 0) return over >= 5 ? 6 : 1 + static_cast<int>(over);
  // 1 under gives 7 (birdie), 3 under gives 9 (albatross), and 4 or more under give 10. For
  // example, 2 strokes on a par 5 is 3 under, which gives albatross.
  return over <= -4 ? 10 : 6 + static_cast<int>(-over);
}

// The result is inverted: 0 means all digits. A null text counts as empty and so gives 0.
int is_all_digits(const char* text) {
  for (const char* c = text ? text : ""; *c; ++c)
    if (*c < '0' || *c > '9') return 1;
  return 0;
}

namespace {

int clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

void add(std::vector<ScreenCell>& cells, int column, int row, std::string text) {
  cells.push_back({column, row, std::move(text)});
}

// The y of a table row: 21.3 units per row downwards from H/2 + 103.
int row_y(int row, int height) { return height / 2 + 103 - static_cast<int>(std::trunc((row - 1) * 21.3)); }

}  // namespace

std::vector<ScreenCell> score_card_cells(const CardInputs& in) {
  std::vector<ScreenCell> cells;
  const int n = clamp(in.hole_count, 0, 18);
  // Without both the strokes and the names arrays, no player rows are built, so neither is read
  // through a null pointer.
  const int players = in.strokes && in.names ? clamp(in.player_count, 0, 4) : 0;
  const int hole = in.current_hole;
  // The par array is indexed by hole number, with entries 1..18, while strokes are indexed by hole
  // - 1.
  auto par = [&](int h) { return in.par ? in.par[h] : 0; };
  // 0 means the hole was not played, so only positive counts are shown and summed.
  auto played = [&](int p, int h) { return in.strokes[p][h - 1] > 0; };
  auto sum_played = [&](int p, int from, int to) {
    int total = 0;
    for (int h = from; h <= to; ++h)
      if (played(p, h)) total += in.strokes[p][h - 1];
    return total;
  };

  if (n > 0) {
    // A 5-hole course shows holes 1..5 in columns 2..6 and their par total in column 11 ("Out").
    const int front = n < 9 ? n : 9;
    add(cells, 1, 1, "Hole");
    add(cells, 1, 2, "Par");
    int front_par = 0;
    for (int h = 1; h <= front; ++h) {
      add(cells, h + 1, 1, std::to_string(h));
      add(cells, h + 1, 2, std::to_string(par(h)));
      front_par += par(h);
    }
    add(cells, 11, 1, "Out");
    add(cells, 11, 2, std::to_string(front_par));
    // The front nine's last hole, once the front nine is over.
    int last_front = hole > 9 ? 9 : (hole >= n ? n : 0);
    for (int p = 0; p < players; ++p) {
      add(cells, 1, 3 + p, in.names[p] ? in.names[p] : "");
      for (int h = 1; h <= front; ++h)
        if (played(p, h)) add(cells, h + 1, 3 + p, std::to_string(in.strokes[p][h - 1]));
      if (last_front > 0 && played(p, last_front)) add(cells, 11, 3 + p, std::to_string(sum_played(p, 1, front)));
    }
  }
  // The back nine uses rows 7 and 8 and player rows 9..12; hole h sits in column h - 8, so hole 10
  // is in column 2.
  if (n > 9) {
    add(cells, 1, 7, "Hole");
    add(cells, 1, 8, "Par");
    int back_par = 0, all_par = 0;
    for (int h = 1; h <= n; ++h) all_par += par(h);
    for (int h = 10; h <= n; ++h) {
      add(cells, h - 8, 7, std::to_string(h));
      add(cells, h - 8, 8, std::to_string(par(h)));
      back_par += par(h);
    }
    add(cells, 11, 7, "In");
    add(cells, 12, 7, "Total");
    add(cells, 11, 8, std::to_string(back_par));
    add(cells, 12, 8, std::to_string(all_par));
    for (int p = 0; p < players; ++p) {
      if (hole > 9) add(cells, 1, 9 + p, in.names[p] ? in.names[p] : "");
      for (int h = 10; h <= n; ++h)
        if (played(p, h)) add(cells, h - 8, 9 + p, std::to_string(in.strokes[p][h - 1]));
      // The In and Total columns appear only once the course has reached its last hole and this
      // player has a count on it.
      if (hole >= n && played(p, n)) {
        add(cells, 11, 9 + p, std::to_string(sum_played(p, 10, n)));
        add(cells, 12, 9 + p, std::to_string(sum_played(p, 1, n)));
      }
    }
  }
  return cells;
}

PlacedText place_card_text(int column, int row, const char* text, int width, int height) {
  std::string shown = text ? text : "";
  if (shown.size() > 254) shown.resize(254);  // the cell buffer holds 254 characters
  // Column 2 is at W/2 - 152 and column 11 at W/2 + 154; each column is 34 units to the right of
  // the one before.
  int x = column == 1 ? width / 2 - 230 : width / 2 + 34 * column - 220;
  const int y = row_y(row, height);
  // Only an all-digit text counts its length here; a word such as "Out" gives 0.
  const std::size_t digits = is_all_digits(shown.c_str()) == 0 ? shown.size() : 0;
  if (column == 11 && strcasecmp(shown.c_str(), "Out") == 0) x -= 8;
  if (column == 12 && shown == "Total") x -= 4;
  if (column >= 2 && column <= 11) {
    // Longer numbers move left to stay centred: "12" moves 4 units left, "100" moves 8.
    if (digits == 2) x -= 4;
    if (digits == 3) x -= 8;
  }
  if (column == 12) {
    // Column 12 moves right instead, less for longer numbers: "72" moves 9 units.
    if (digits == 1) x += 14;
    if (digits == 2) x += 9;
    if (digits == 3) x += 1;
  }
  // "Player" becomes "Play.", while "Hole" and "Par" are unchanged.
  if (column == 1 && shown.size() > 4) shown = shown.substr(0, 4) + ".";
  return {x + 1, y - 1, shown};
}

std::vector<ScreenCell> leader_board_cells(const LeaderBoard& board, int hole_count) {
  std::vector<ScreenCell> cells;
  add(cells, 4, 1,
      "LEADER BOARD FOR " + std::to_string(hole_count) + (hole_count > 1 ? " HOLES." : " HOLE."));
  add(cells, 2, 3, "Rank");
  add(cells, 6, 3, "Name");
  add(cells, 12, 3, "Score");
  // Entry i goes in row 2i + 3, so entries take rows 5, 7, 9 and so on.
  for (int i = 1; i <= LEADER_ENTRIES; ++i) {
    const char* name = board.leader_names[i - 1];
    add(cells, 2, 2 * i + 3, "  " + std::to_string(i) + ") ");
    // strnlen cuts a name that fills all LEADER_NAME_SIZE bytes with no terminator at that size.
    add(cells, 6, 2 * i + 3, std::string(name, strnlen(name, LEADER_NAME_SIZE)));
    add(cells, 12, 2 * i + 3, "   " + std::to_string(board.leader_scores[i - 1]));
  }
  return cells;
}

PlacedText place_board_text(int row, int column, const char* text, int width, int height) {
  int x = width / 2 - 230 + 34 * (column - 1);
  int y = row_y(row, height);
  // Entries are pulled together: row 5 sits at H/2 + 18, and row 7 at H/2 - 127 + 12 = H/2 - 12,
  // 30 units apart instead of 42.
  if (row >= 5) y += static_cast<int>(std::trunc((row - 5) * 6.0));
  std::string shown = text ? text : "";
  if (shown.size() > 254) shown.resize(254);
  return {x + 1, y - 1, shown};
}
