// The hole model's operations: clearing the hole, and reading and writing `.top` hole files.
// Hole files arrive from strangers inside course archives, so the reader bounds every
// token, keeps heights and warp numbers inside the ranges the rest of the game indexes by,
// and never writes past the warp table.
#include "core/hole/hole_model.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/atomic_file.h"

HoleGrid hole_grid;
WarpTable warp_table;
void (*tile_scheme_changed_hook)() = nullptr;

namespace {

constexpr int TOKEN_LIMIT = 24;

// Reads the characters up to the next '*' (consumed, not kept) or the end of the file.
// Keeps at most TOKEN_LIMIT characters; the rest of an over-long token is skipped.
struct TokenReader {
  FILE* file;
  bool at_end = false;  // a read has run into the end of the file

  void next(char* out) {
    int kept = 0;
    for (;;) {
      int c = std::fgetc(file);
      if (c == EOF) { at_end = true; break; }
      if (c == '*') break;
      if (kept < TOKEN_LIMIT) out[kept++] = static_cast<char>(c);
    }
    out[kept] = '\0';
  }

  // Decimal conversion as atoi does it, but without undefined behaviour on overflow.
  int next_number() {
    char token[TOKEN_LIMIT + 1];
    next(token);
    errno = 0;
    long value = std::strtol(token, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
  }
};

// A cell kind that names a warp pair outside 0..9 has no room in the warp table: grass.
int sanitize_kind(int kind) {
  if (kind <= -100 && kind >= -299 && !is_warp_entry_kind(kind) && !is_warp_exit_kind(kind))
    return KIND_GRASS;
  return kind;
}

int clamp_height(int h) { return h < 0 ? 0 : (h > MAX_LEVEL ? MAX_LEVEL : h); }

// A tee must stand on a cell corner of the grid at a level the grid can hold.
bool is_valid_tee(int level, int x, int y) {
  auto on_grid = [](int v) {
    return v >= GRID_ORIGIN && v <= cell_corner(GRID_SIZE - 1) && (v - GRID_ORIGIN) % 64 == 0;
  };
  return level >= 0 && level <= MAX_LEVEL && on_grid(x) && on_grid(y);
}

void rebuild_warp_table() {
  WarpTable& w = warp_table;
  w.pair_count = 0;
  for (int i = 0; i < GRID_SIZE; ++i) {
    for (int j = 0; j < GRID_SIZE; ++j) {
      int kind = hole_grid.cell_kind[i][j];
      if (is_warp_entry_kind(kind)) {
        int n = -(kind + 100);
        w.entry_x[n] = i;
        w.entry_y[n] = j;
        w.entry_under_kind[n] = -1;
        w.entry_code[n] = kind;
      } else if (is_warp_exit_kind(kind)) {
        int n = -(kind + 200);
        w.exit_x[n] = i;
        w.exit_y[n] = j;
        w.exit_under_kind[n] = -1;
        w.exit_code[n] = kind;
        // Two exits with one number would count twice; the table holds ten pairs.
        if (w.pair_count < MAX_WARPS) ++w.pair_count;
      }
    }
  }
}

}  // namespace

bool is_known_tile_scheme(const char* name) {
  static const char* const names[] = {"Default", "Electronics", "Wood", "Marble", "Space"};
  for (const char* known : names)
    if (std::strcmp(name, known) == 0) return true;
  return false;
}

void clear_hole() {
  for (int i = 0; i < GRID_SIZE; ++i) {
    for (int j = 0; j < GRID_SIZE; ++j) {
      hole_grid.height[i][j] = 0;
      hole_grid.cell_kind[i][j] = KIND_GRASS;
      hole_grid.rail_flags[i][j] = 0;
    }
  }
  hole_grid.tee_level = hole_grid.tee_x = hole_grid.tee_y = -1;
  hole_grid.tee_state = 1;
  warp_table.pair_count = 0;
  // An unfinished entry belongs to the hole that was cleared away.
  warp_table.warp_entry_pending = 0;
}

bool read_hole_file(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (!file) return false;
  TokenReader in{file};

  for (int i = 0; i < GRID_SIZE; ++i) {
    for (int j = 0; j < GRID_SIZE; ++j) {
      if (in.at_end) {
        hole_grid.height[i][j] = 0;
        hole_grid.cell_kind[i][j] = KIND_GRASS;
        hole_grid.rail_flags[i][j] = 0;
        continue;
      }
      hole_grid.height[i][j] = clamp_height(in.next_number());
      hole_grid.cell_kind[i][j] = sanitize_kind(in.next_number());
      hole_grid.rail_flags[i][j] = in.next_number();
    }
  }

  if (!in.at_end) {
    int level = in.next_number();
    int x = in.next_number();
    int y = in.next_number();
    if (is_valid_tee(level, x, y)) {
      hole_grid.tee_level = level;
      hole_grid.tee_x = x;
      hole_grid.tee_y = y;
    } else {
      hole_grid.tee_level = hole_grid.tee_x = hole_grid.tee_y = -1;
    }
  }
  bool no_tee = hole_grid.tee_level == -1 && hole_grid.tee_x == -1 && hole_grid.tee_y == -1;
  hole_grid.tee_state = no_tee ? 1 : 2;

  if (!in.at_end) {
    // The rest of the file is the tile-set name; only the five known names switch.
    char name[TOKEN_LIMIT + 2];
    size_t length = std::fread(name, 1, TOKEN_LIMIT + 1, file);
    name[length] = '\0';
    if (length <= TOKEN_LIMIT && is_known_tile_scheme(name) &&
        std::strcmp(name, hole_grid.tile_scheme) != 0) {
      std::memcpy(hole_grid.tile_scheme, name, length + 1);
      if (tile_scheme_changed_hook) tile_scheme_changed_hook();
    }
  }
  std::fclose(file);

  rebuild_warp_table();
  // A pending entry belonged to the hole this file replaced.
  warp_table.warp_entry_pending = 0;
  return true;
}

bool write_hole_file(const char* path) {
  // The file holds complete pairs only: an unfinished entry goes back to what it replaced.
  WarpTable& w = warp_table;
  if (w.warp_entry_pending == 1 && w.pair_count >= 0 && w.pair_count < MAX_WARPS) {
    int n = w.pair_count;
    if (w.entry_x[n] >= 0 && w.entry_x[n] < GRID_SIZE && w.entry_y[n] >= 0 && w.entry_y[n] < GRID_SIZE)
      hole_grid.cell_kind[w.entry_x[n]][w.entry_y[n]] = w.entry_under_kind[n];
    w.warp_entry_pending = 0;
  }

  std::string text;
  text.reserve(20000);
  char number[16];
  auto add = [&](int value) {
    std::snprintf(number, sizeof number, "%d*", value);
    text += number;
  };
  for (int i = 0; i < GRID_SIZE; ++i)
    for (int j = 0; j < GRID_SIZE; ++j) {
      add(hole_grid.height[i][j]);
      add(hole_grid.cell_kind[i][j]);
      add(hole_grid.rail_flags[i][j]);
    }
  add(hole_grid.tee_level);
  add(hole_grid.tee_x);
  add(hole_grid.tee_y);
  text += hole_grid.tile_scheme;
  // Saving over the hole's own file: a failed save must not take the old hole with it.
  return write_file_atomically(path, text);
}
