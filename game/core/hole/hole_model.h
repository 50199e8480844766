// The hole being played or edited: the 49 x 49 cell grid, the tee, the warp pairs and the hole file.
#pragma once

constexpr int GRID_SIZE = 49;
constexpr double CELL_SIZE = 64.0;
constexpr int LEVEL_HEIGHT = 32;
constexpr int GRID_ORIGIN = -1536;
constexpr double RAIL_THICKNESS = 10.0;
constexpr int MAX_WARPS = 10;
constexpr int MAX_LEVEL = 16;
constexpr int TILE_SCHEME_SIZE = 25;  // 24 characters and the terminator

// Cell kinds.
constexpr int KIND_GRASS = -1;
constexpr int KIND_CONVEYOR_NEG_X = -2;
constexpr int KIND_CONVEYOR_POS_Y = -3;
constexpr int KIND_CONVEYOR_POS_X = -4;
constexpr int KIND_CONVEYOR_NEG_Y = -5;
constexpr int KIND_OSCILLATING_BLOCK = -6;
constexpr int KIND_WATER = -7;
constexpr int KIND_SAND = -8;
constexpr int KIND_BUMPER = -9;
constexpr int KIND_RAMP_FIRST = 0;   // 0..3: high edge at +y, -x, -y, +x
constexpr int KIND_HALF_TOP_FIRST = 4;  // 4..7: grass triangle's right angle at (-,-), (+,-), (+,+), (-,+)
constexpr int KIND_WARP_ENTRY = -100;  // -100 - n
constexpr int KIND_WARP_EXIT = -200;   // -200 - n

// Rail flags of a flat cell.
constexpr int RAIL_POS_Y = 0x01;
constexpr int RAIL_POS_X = 0x02;
constexpr int RAIL_NEG_Y = 0x04;
constexpr int RAIL_NEG_X = 0x08;
constexpr int RAIL_DIAGONAL_RISING = 0x10;
constexpr int RAIL_DIAGONAL_FALLING = 0x20;
constexpr int CUP = 0x40;
// Rail values of a ramp cell.
constexpr int RAMP_RAIL_NEAR = -2;
constexpr int RAMP_RAIL_FAR = -3;
constexpr int RAMP_RAIL_BOTH = -4;

inline bool is_ramp_kind(int kind) { return kind >= 0 && kind <= 3; }
inline bool is_warp_entry_kind(int kind) { return kind <= -100 && kind >= -109; }
inline bool is_warp_exit_kind(int kind) { return kind <= -200 && kind >= -209; }
// World coordinate of the low edge of cell index i.
inline int cell_corner(int i) { return i * 64 + GRID_ORIGIN; }

// Lives for the whole run; cleared by clear_hole, replaced by read_hole_file.
struct HoleGrid {
  int cell_kind[GRID_SIZE][GRID_SIZE];   // [x index][y index]
  int height[GRID_SIZE][GRID_SIZE];      // 0..16 levels
  int rail_flags[GRID_SIZE][GRID_SIZE];
  int tee_level = -1;
  int tee_x = -1;  // world x of the tee cell's low corner, -1 for none
  int tee_y = -1;
  int tee_state = 0;  // 0 settled, 1 no tee, 2 tee to be used, 3 ball just placed
  char tile_scheme[TILE_SCHEME_SIZE] = "Default";  // also the tile-set setting
};

// Pair n sits at index n of every array; lives for the whole run.
struct WarpTable {
  int entry_x[MAX_WARPS], entry_y[MAX_WARPS];
  int exit_x[MAX_WARPS], exit_y[MAX_WARPS];
  int entry_under_kind[MAX_WARPS], exit_under_kind[MAX_WARPS];
  int entry_code[MAX_WARPS], exit_code[MAX_WARPS];
  int pair_count = 0;          // complete pairs, 0..10
  int warp_entry_pending = 0;  // an entry placed by the editor waits for its exit
};

extern HoleGrid hole_grid;
extern WarpTable warp_table;

// Called by read_hole_file after a hole file switched the tile set; the game sets it
// to close the sound and reload fonts and textures, tests leave it empty.
extern void (*tile_scheme_changed_hook)();

void clear_hole();
// Returns false (and leaves the hole unchanged) when the file cannot be opened.
bool read_hole_file(const char* path);
// Replaces the file whole; false (and any old file kept as it was) when it cannot be written.
bool write_hole_file(const char* path);
// The five tile sets a hole may name.
bool is_known_tile_scheme(const char* name);
