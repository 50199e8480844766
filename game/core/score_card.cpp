// Score card, leader boards and the stroke-result and game-over banners.
#include "core/score_board.h"

ScoreBoard score_board;
ResultBanner result_banner;

void update_leader_board() {}
void read_leader_board() {}
void show_score_card_dialog(puObject*) {}
void show_leader_board_dialog(puObject*) {}
void draw_score_card() {}
void draw_leader_board() {}
void draw_stroke_result() {}
void draw_game_over_banner() {}
bool expire_result_banner(int) { return false; }
