// The leader boards: the five best totals per course length, one small text file each.
#pragma once

#include <cstddef>

constexpr int LEADER_ENTRIES = 5;
constexpr int LEADER_NAME_SIZE = 25;  // 24 characters and the terminator

// The board of the course length in play, best first; read when a course starts.
struct LeaderBoard {
  char leader_names[LEADER_ENTRIES][LEADER_NAME_SIZE] = {};
  int leader_scores[LEADER_ENTRIES] = {};
};

extern LeaderBoard leader_board;

// "leader_board<n>.lbh".
void leader_board_file_name(int hole_count, char* out, std::size_t size);
// The five default entries of a course of `hole_count` holes: 4n, 4n + 2 ... 4n + 8.
void set_default_leader_board(LeaderBoard& board, int hole_count);
// Defaults first, then the file's five entries; a missing file is created empty. Fields
// past 24 characters are cut. An entry whose score is missing, not plain decimal digits or
// below `hole_count` keeps the default entry of its rank; scores past the int range are
// held to it.
void read_leader_board_file(const char* path, int hole_count, LeaderBoard& board);
// Puts (name, total) before the first entry whose score is strictly greater, dropping the
// fifth; returns the rank taken (1..5) or 0 when the total does not make the board.
int insert_leader_entry(LeaderBoard& board, const char* name, int total);
// Replaces the file whole with the five entries; false (and the old file kept) when it
// cannot be written. A '*' in a name would end its field early, so it is left out.
bool write_leader_board_file(const char* path, const LeaderBoard& board);
