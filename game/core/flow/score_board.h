// Players, strokes and par results: the score card, the stroke-result banner and the leader boards.
#pragma once

class puObject;

constexpr int MAX_PLAYERS = 4;
constexpr int MAX_HOLES = 18;
constexpr int PLAYER_NAME_SIZE = 20;

// Lives for the whole run; shared with the network thread under game_mutex.
struct ScoreBoard {
  int player_count = 0;     // 0 in the hole editor and before a course
  int current_player = 1;   // 1..4
  int current_hole = 1;     // course_hole_count + 1 once the course is over
  char player_names[MAX_PLAYERS][PLAYER_NAME_SIZE] = {};
  int ball_colours[MAX_PLAYERS] = {1, 1, 1, 1};  // 1..11
  int strokes[MAX_PLAYERS][MAX_HOLES] = {};      // [player-1][hole-1], 0 = not played
  int strokes_this_hole[MAX_PLAYERS] = {};
  int last_hole_strokes = 0;
  int result_hole = 0;
  int holed_out[MAX_PLAYERS] = {};
};

// The stroke-result and game-over banners; lives for the whole run.
struct ResultBanner {
  unsigned char result_banner_shown = 0;
  long long result_banner_clock = 0;  // wall-clock milliseconds when the ball dropped
  unsigned char result_sound_pending = 1;
  unsigned char result_sound_played = 0;
  unsigned char game_over_pending = 1;
  unsigned char game_over_shown = 0;
};

extern ScoreBoard score_board;
extern ResultBanner result_banner;

void update_leader_board();
void read_leader_board();
void show_score_card_dialog(puObject*);
void show_leader_board_dialog(puObject*);
void draw_score_card();
void draw_leader_board();
void draw_stroke_result();
void draw_game_over_banner();
bool expire_result_banner(int flag);
// A course starts or the game restarts: no stroke-result or winner banner stays up, and the
// winner banner will show at the end of the new course.
void reset_course_banners();
// The Stats dialogs' and the game-over banner's OK buttons.
void close_score_card_dialog(puObject*);
void close_leader_board_dialog(puObject*);
void close_game_over_banner(puObject*);
// One text cell of the score card (column first) and of the leader board (row first).
void draw_card_text(int column, int row, int red, int green, int blue, const char* text);
void draw_board_text(int row, int column, int red, int green, int blue, const char* text);
