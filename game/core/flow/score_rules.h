// Pure rules of the score screens: the stroke-result table and the score card and leader
// board layouts, as lists of text cells that the drawing code places.
#pragma once

#include <string>
#include <vector>

struct LeaderBoard;

// One row of the stroke-result table; `picture` is the file under textures/.
struct StrokeResultRow {
  const char* name;
  const char* picture;
  int red, green, blue;
  int sound_slot;
};

constexpr int STROKE_RESULT_ROWS = 11;
// The table in matching order, hole in one first.
extern const StrokeResultRow STROKE_RESULTS[STROKE_RESULT_ROWS];
// Index into STROKE_RESULTS of the first row that matches `strokes` on a hole of `par`.
int stroke_result_index(int strokes, int par);

// 0 when every character is a decimal digit (an empty text too), else 1.
int is_all_digits(const char* text);

// One text of a 2-D screen at a table column and row.
struct ScreenCell {
  int column, row;
  std::string text;
};

// What the score card shows; counts outside 0..18 and 0..4 are held to them.
struct CardInputs {
  int hole_count = 0;
  int player_count = 0;
  int current_hole = 1;
  const int* par = nullptr;           // by hole number 1..18 (19 entries)
  const int (*strokes)[18] = nullptr;  // [player-1][hole-1]
  const char* const* names = nullptr;  // 4 names
};
std::vector<ScreenCell> score_card_cells(const CardInputs& in);

// Window position of a score card text (already moved by its adjustments) and the text as
// drawn: a first-column text longer than 4 characters becomes its first four and a dot.
struct PlacedText {
  int x, y;
  std::string text;
};
PlacedText place_card_text(int column, int row, const char* text, int width, int height);

std::vector<ScreenCell> leader_board_cells(const LeaderBoard& board, int hole_count);
PlacedText place_board_text(int row, int column, const char* text, int width, int height);
