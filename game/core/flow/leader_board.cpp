// The leader boards: defaults, reading, inserting this course's totals and writing them back.
#include "core/flow/leader_board.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <string>

#include "core/hole/course_table.h"
#include "core/flow/score_board.h"
#include "core/frame_online_reads.h"
#include "online/net_state.h"
#include "platform/atomic_file.h"

LeaderBoard leader_board;

namespace {

const char* const DEFAULT_NAMES[LEADER_ENTRIES] = {"Tarn V.", "Oswin K.", "Milo F.", "Rufus T.", "Nils P."};

// Reads one '*'-terminated field into `out`, cutting it to the buffer; the rest of a long
// field is skipped so the next field still starts after its '*'. Empty at the end of file.
void read_field(FILE* file, char* out, std::size_t size) {
  std::size_t used = 0;
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '*') {
    if (used + 1 < size) out[used++] = static_cast<char>(c);
  }
  out[used] = '\0';
}

// A score as the game writes it: decimal digits only (so never negative), values past the
// int range held to it. False for anything else, the empty field of a cut file included.
bool read_score(const char* text, int& score) {
  if (!*text) return false;
  long long value = 0;
  for (; *text; ++text) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    value = value * 10 + (*text - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  score = static_cast<int>(value);
  return true;
}

int clamped_hole_count() {
  int n = course_table.course_hole_count;
  return n < 0 ? 0 : (n > MAX_HOLES ? MAX_HOLES : n);
}

}  // namespace

void leader_board_file_name(int hole_count, char* out, std::size_t size) {
  std::snprintf(out, size, "leader_board%d.lbh", hole_count);
}

void set_default_leader_board(LeaderBoard& board, int hole_count) {
  for (int i = 0; i < LEADER_ENTRIES; ++i) {
    std::snprintf(board.leader_names[i], LEADER_NAME_SIZE, "%s", DEFAULT_NAMES[i]);
    board.leader_scores[i] = 4 * hole_count + 2 * i;
  }
}

void read_leader_board_file(const char* path, int hole_count, LeaderBoard& board) {
  set_default_leader_board(board, hole_count);
  // Appending creates an empty board file the first time a course of this length is played.
  if (FILE* create = std::fopen(path, "a")) std::fclose(create);
  FILE* file = std::fopen(path, "r");
  if (!file) return;
  int first = std::fgetc(file);
  if (first == EOF) {
    std::fclose(file);
    return;
  }
  std::ungetc(first, file);
  for (int i = 0; i < LEADER_ENTRIES; ++i) {
    char name[LEADER_NAME_SIZE], score[LEADER_NAME_SIZE];
    read_field(file, name, LEADER_NAME_SIZE);
    read_field(file, score, sizeof score);
    // A missing or damaged entry keeps its rank's default: an empty score would read 0 and a
    // negative one would take the top ranks for good, so that no total could enter again.
    // Every hole takes at least one stroke, so a total below the hole count is damage too
    // (boards cut short were once written back with zeros).
    int value;
    if (!read_score(score, value) || value < hole_count) continue;
    std::snprintf(board.leader_names[i], LEADER_NAME_SIZE, "%s", name);
    board.leader_scores[i] = value;
  }
  std::fclose(file);
}

int insert_leader_entry(LeaderBoard& board, const char* name, int total) {
  int rank = 0;
  while (rank < LEADER_ENTRIES && board.leader_scores[rank] <= total) ++rank;
  if (rank == LEADER_ENTRIES) return 0;
  for (int i = LEADER_ENTRIES - 1; i > rank; --i) {
    std::snprintf(board.leader_names[i], LEADER_NAME_SIZE, "%s", board.leader_names[i - 1]);
    board.leader_scores[i] = board.leader_scores[i - 1];
  }
  std::snprintf(board.leader_names[rank], LEADER_NAME_SIZE, "%s", name ? name : "");
  board.leader_scores[rank] = total;
  return rank + 1;
}

bool write_leader_board_file(const char* path, const LeaderBoard& board) {
  std::string text;
  for (int i = 0; i < LEADER_ENTRIES; ++i) {
    for (const char* c = board.leader_names[i]; *c; ++c)
      if (*c != '*') text += *c;
    text += '*' + std::to_string(board.leader_scores[i]) + '*';
  }
  return write_file_atomically(path, text);
}

void read_leader_board() {
  char path[32];
  int n = clamped_hole_count();
  leader_board_file_name(n, path, sizeof path);
  read_leader_board_file(path, n, leader_board);
}

void update_leader_board() {
  int n = clamped_hole_count();
  // A course that failed to load was never played: its players made no score.
  if (n == 0) return;
  int players = shared_player_count();
  players = players < 0 ? 0 : (players > MAX_PLAYERS ? MAX_PLAYERS : players);
  for (int p = 0; p < players; ++p) {
    int total = 0;
    for (int h = 0; h < n; ++h) total += score_board.strokes[p][h];
    char name[PLAYER_NAME_SIZE];
    {
      SessionLock lock;
      std::snprintf(name, sizeof name, "%.*s", PLAYER_NAME_SIZE - 1, score_board.player_names[p]);
    }
    insert_leader_entry(leader_board, name, total);
  }
  char path[32];
  leader_board_file_name(n, path, sizeof path);
  write_leader_board_file(path, leader_board);
}
