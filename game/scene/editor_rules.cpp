// The hole editor's rules without drawing: the tools' choices, the per-frame click rules, the
// warp pairs and the tee.
#include "scene/editor_rules.h"

#include <cmath>

#include "core/physics/hole_geometry.h"
#include "core/hole/hole_model.h"
#include "core/physics/physics_world.h"
#include "core/play/shot_control.h"
#include "scene/editor_state.h"

namespace {

// Offsets of the railing tool's diagonal bands and centre square within a cell.
constexpr float C = 7.071067812f;  // half a railing's thickness across a diagonal
constexpr float D = 24.92893219f;  // 32 - C
constexpr float CENTRE_LOW = 24.92893219f, CENTRE_HIGH = 39.07106781f;

bool in_grid(int i, int j) { return i >= 0 && i < GRID_SIZE && j >= 0 && j < GRID_SIZE; }
bool in_box(float u, float v, float u0, float u1, float v0, float v1) {
  return u >= u0 && u <= u1 && v >= v0 && v <= v1;
}
bool in_cell(float u, float v) { return in_box(u, v, 0, 64, 0, 64); }
bool is_grass_or_half(int k) { return k == KIND_GRASS || (k >= 4 && k <= 7); }

// The largest multiple of 64 not above the value truncated toward zero.
float cell_low_corner(float value) {
  // Far-off or broken points still land off the grid, never in integer overflow.
  if (!(value > -1.0e7f)) value = -1.0e7f;
  if (value > 1.0e7f) value = 1.0e7f;
  const long t = static_cast<long>(value);
  long corner = t - t % 64;
  if (corner > t) corner -= 64;
  return static_cast<float>(corner);
}

bool any_triangle_holds(const float (*triangles)[6], int count, float px, float py) {
  for (int n = 0; n < count; ++n)
    if (point_in_triangle(triangles[n], px, py)) return true;
  return false;
}

void consume_click() { editor.editor_click = -1.0f; }
bool left_click() { return editor.editor_click == 1.0f; }
bool right_click() { return editor.editor_click == 2.0f; }

// Ball 0 goes to its place above the parking shelf.
void park_ball_zero() { place_ball(0, 94, -32.0f, -32.0f); }

void forget_tee() { hole_grid.tee_level = hole_grid.tee_x = hole_grid.tee_y = -1; }

void put_ball_on_tee() {
  build_hole_geometry();
  place_ball(0, hole_grid.tee_level, static_cast<float>(hole_grid.tee_x), static_cast<float>(hole_grid.tee_y));
  hole_grid.tee_state = 3;
  shot.ball_ready = 1;
}

void park_for_hole_without_tee() {
  build_hole_geometry();
  park_ball_zero();
  forget_tee();
  hole_grid.tee_state = 0;
}

// The entry placed last goes back to what it replaced; pair_count never counted it.
void undo_pending_entry() {
  WarpTable& w = warp_table;
  const int n = w.pair_count;
  if (n >= 0 && n < MAX_WARPS && in_grid(w.entry_x[n], w.entry_y[n]))
    hole_grid.cell_kind[w.entry_x[n]][w.entry_y[n]] = w.entry_under_kind[n];
  w.warp_entry_pending = 0;
}

void set_kind_if_in_grid(int i, int j, int kind) {
  if (in_grid(i, j)) hole_grid.cell_kind[i][j] = kind;
}

void place_warp_end(int i, int j, int choice) {
  WarpTable& w = warp_table;
  const int n = w.pair_count;
  int& k = hole_grid.cell_kind[i][j];
  // An entry only while none waits, an exit only for a waiting entry: a choice from an
  // earlier frame must not leave an exit without its entry.
  if (choice == CHOICE_WARP_ENTRY && w.warp_entry_pending == 0) {
    w.entry_x[n] = i;
    w.entry_y[n] = j;
    w.entry_under_kind[n] = k;
    k = KIND_WARP_ENTRY - n;
    w.entry_code[n] = KIND_WARP_ENTRY - n;
    w.warp_entry_pending = 1;
  } else if (choice == CHOICE_WARP_EXIT && w.warp_entry_pending == 1) {
    w.exit_x[n] = i;
    w.exit_y[n] = j;
    w.exit_under_kind[n] = k;
    k = KIND_WARP_EXIT - n;
    w.exit_code[n] = KIND_WARP_EXIT - n;
    w.warp_entry_pending = 0;
    w.pair_count = n + 1;
  }
  hole_grid.rail_flags[i][j] = 0;
}

// A left click of the railing tool adds the chosen piece; it never takes one away.
int add_railing(int r, int ch) {
  if ((r == RAMP_RAIL_NEAR && ch == RAMP_RAIL_FAR) || (r == RAMP_RAIL_FAR && ch == RAMP_RAIL_NEAR))
    return RAMP_RAIL_BOTH;
  if (r == RAMP_RAIL_BOTH) return r;
  if (ch == RAMP_RAIL_FAR || ch == RAMP_RAIL_NEAR) return ch;
  if ((r & ch) != 0) return r;
  switch (ch) {
    case 0: case 1: case 2: case 4: case 8: case 16: case 32: case 64:
      return r + ch;
    default:
      return 0;
  }
}

bool is_object_kind(int k) { return k >= KIND_BUMPER && k <= KIND_CONVEYOR_NEG_X; }

// The left click of a tool that puts one kind (conveyors, water, sand, bumpers) on a cell
// that is no ramp; returns whether the kind was placed.
bool place_cell_object(int& k, int& r, int ch, int object_kind_first, int object_kind_last) {
  bool placed = false;
  if (!is_ramp_kind(k)) {
    // The pair goes first: removing it restores the cell, which must not undo the new kind.
    remove_warp_pair_at_cell();
    if (ch >= object_kind_first && ch <= object_kind_last) {
      k = ch;
      placed = true;
    }
    r = 0;
  }
  consume_click();
  return placed;
}

// The right click of those tools takes their own kind away, and the cell's railings.
void clear_cell_object(int& k, int& r, int object_kind_first, int object_kind_last) {
  if (k >= object_kind_first && k <= object_kind_last) {
    k = KIND_GRASS;
    r = 0;
  }
  consume_click();
}

}  // namespace

PreviewCell locate_preview_cell(float picked_x, float picked_y) {
  PreviewCell cell;
  cell.corner_x = cell_low_corner(picked_x);
  cell.corner_y = cell_low_corner(picked_y);
  cell.column = static_cast<int>((cell.corner_x + 1536.0f) / 64.0f);
  cell.row = static_cast<int>((cell.corner_y + 1536.0f) / 64.0f);
  cell.on_grid = in_grid(cell.column, cell.row);
  return cell;
}

bool is_tee_cell(int i, int j) {
  const float column = (static_cast<float>(hole_grid.tee_x) + 1536.0f) / 64.0f;
  const float row = (static_cast<float>(hole_grid.tee_y) + 1536.0f) / 64.0f;
  return column == static_cast<float>(i) && row == static_cast<float>(j);
}

int point_in_triangle(const float t[6], float px, float py) {
  const float x1 = t[0], y1 = t[1], x2 = t[2], y2 = t[3], x3 = t[4], y3 = t[5];
  float s, u;  // u along the third vertex, s along the second
  const float dx2 = x2 - x1;
  if (dx2 != 0.0f) {
    const float dx3 = x3 - x1, dy2 = y2 - y1;
    const float det = dx2 * (y3 - y1) - dx3 * dy2;
    if (det == 0.0f) return 0;
    u = (dx2 * (py - y1) - dy2 * (px - x1)) / det;
    if (u < 0.0f || u > 1.0f) return 0;
    s = ((px - x1) - dx3 * u) / dx2;
  } else {
    const float dx3 = x3 - x1;
    if (dx3 == 0.0f) return 0;
    u = (px - x1) / dx3;
    if (u < 0.0f || u > 1.0f) return 0;
    const float dy2 = y2 - y1;
    if (dy2 == 0.0f) return 0;
    s = (py - y1 - (y3 - y1) * u) / dy2;
  }
  if (s < 0.0f || s + u > 1.0f) return 0;
  return 1;
}

int block_tool_choice(int k, int h, float u, float v) {
  if (is_ramp_kind(k)) return -1;
  if (in_box(u, v, 10, 54, 0, 10)) return 2;
  if (in_box(u, v, 54, 64, 10, 54)) return 3;
  if (in_box(u, v, 10, 54, 54, 64)) return 0;
  if (in_box(u, v, 0, 10, 10, 54)) return 1;
  // Half-grass corners need a floor to stand on.
  if (h > 0) {
    if (in_box(u, v, 0, 10, 0, 10)) return 4;
    if (in_box(u, v, 54, 64, 0, 10)) return 5;
    if (in_box(u, v, 54, 64, 54, 64)) return 6;
    if (in_box(u, v, 0, 10, 54, 64)) return 7;
  }
  return -1;
}

int railing_tool_choice(int k, int h, float px, float py, float x0, float y0) {
  const float u = px - x0, v = py - y0;
  if (!in_cell(u, v)) return 0;
  if (is_ramp_kind(k)) {
    // The railing on the half of the ramp, across the slope, that holds the point.
    const float across = (k == 0 || k == 2) ? u : v;
    return across < 32.0f ? RAMP_RAIL_NEAR : RAMP_RAIL_FAR;
  }
  // The two diagonal bands, each as four triangles in world coordinates.
  const float rising[4][6] = {
      {x0 + C, y0, x0 + 32, y0 + D, x0 + D, y0 + 32},
      {x0 + C, y0, x0 + D, y0 + 32, x0, y0 + C},
      {x0 + 32 + C, y0 + 32, x0 + 64, y0 + 64 - C, x0 + 64 - C, y0 + 64},
      {x0 + 32 + C, y0 + 32, x0 + 64 - C, y0 + 64, x0 + 32, y0 + 32 + C}};
  const float falling[4][6] = {
      {x0 + 64 - C, y0, x0 + 64, y0 + C, x0 + 32 + C, y0 + 32},
      {x0 + 64 - C, y0, x0 + 32 + C, y0 + 32, x0 + 32, y0 + D},
      {x0 + 32, y0 + 32 + C, x0 + C, y0 + 64, x0, y0 + 64 - C},
      {x0 + 32, y0 + 32 + C, x0, y0 + 64 - C, x0 + D, y0 + 32}};
  if (any_triangle_holds(rising, 4, px, py)) return RAIL_DIAGONAL_RISING;
  if (any_triangle_holds(falling, 4, px, py)) return RAIL_DIAGONAL_FALLING;
  if (in_box(u, v, CENTRE_LOW, CENTRE_HIGH, CENTRE_LOW, CENTRE_HIGH) && h > 0) return CUP;
  if (in_box(u, v, 10, 54, 54, 64)) return RAIL_POS_Y;
  if (in_box(u, v, 54, 64, 10, 54)) return RAIL_POS_X;
  if (in_box(u, v, 10, 54, 0, 10)) return RAIL_NEG_Y;
  if (in_box(u, v, 0, 10, 10, 54)) return RAIL_NEG_X;
  return 0;
}

int conveyor_tool_choice(int k, int h, float u, float v) {
  if (is_ramp_kind(k) || h <= 0) return 0;
  if (in_box(u, v, 16, 48, 0, 16)) return KIND_CONVEYOR_NEG_Y;
  if (in_box(u, v, 48, 64, 16, 48)) return KIND_CONVEYOR_POS_X;
  if (in_box(u, v, 16, 48, 48, 64)) return KIND_CONVEYOR_POS_Y;
  if (in_box(u, v, 0, 16, 16, 48)) return KIND_CONVEYOR_NEG_X;
  return 0;
}

int preview_choice(int tool, int i, int j, float px, float py, float x0, float y0) {
  if (!in_grid(i, j)) return -1;
  const int k = hole_grid.cell_kind[i][j], h = hole_grid.height[i][j], r = hole_grid.rail_flags[i][j];
  const float u = px - x0, v = py - y0;
  if (tool == TOOL_BLOCKS) return block_tool_choice(k, h, u, v);
  if (tool == TOOL_RAILINGS) return railing_tool_choice(k, h, px, py, x0, y0);
  if (tool == TOOL_CONVEYOR_BELTS) return conveyor_tool_choice(k, h, u, v);
  if (!in_cell(u, v) || is_ramp_kind(k)) return 0;
  if (tool == TOOL_OSCILLATING_BLOCKS) return KIND_OSCILLATING_BLOCK;
  // The remaining tools want a bare grass or half-grass cell.
  if (!is_grass_or_half(k) || r != 0) return 0;
  if (tool == TOOL_PLACE_BALL) return CHOICE_TEE;
  if (is_tee_cell(i, j)) return 0;
  switch (tool) {
    case TOOL_WARP_ZONES:
      return warp_table.warp_entry_pending == 1 ? CHOICE_WARP_EXIT : CHOICE_WARP_ENTRY;
    case TOOL_WATER:
      return h > 0 ? KIND_WATER : 0;
    case TOOL_SAND:
      return h > 0 ? KIND_SAND : 0;
    case TOOL_BUMPERS:
      return KIND_BUMPER;
    default:
      return 0;
  }
}

void remove_warp_pair_at_cell() {
  WarpTable& w = warp_table;
  const int ci = editor.cursor_cell[0], cj = editor.cursor_cell[1];
  const int count = w.pair_count < MAX_WARPS ? w.pair_count : MAX_WARPS;
  for (int n = 0; n < count; ++n) {
    const bool at_entry = w.entry_x[n] == ci && w.entry_y[n] == cj;
    const bool at_exit = w.exit_x[n] == ci && w.exit_y[n] == cj;
    if (!at_entry && !at_exit) continue;
    set_kind_if_in_grid(w.entry_x[n], w.entry_y[n], w.entry_under_kind[n]);
    set_kind_if_in_grid(w.exit_x[n], w.exit_y[n], w.exit_under_kind[n]);
    // The later pairs move down one slot and take the numbers that go with it.
    for (int m = n + 1; m < count; ++m) {
      w.entry_x[m - 1] = w.entry_x[m];
      w.entry_y[m - 1] = w.entry_y[m];
      w.exit_x[m - 1] = w.exit_x[m];
      w.exit_y[m - 1] = w.exit_y[m];
      w.entry_under_kind[m - 1] = w.entry_under_kind[m];
      w.exit_under_kind[m - 1] = w.exit_under_kind[m];
      w.entry_code[m - 1] = KIND_WARP_ENTRY - (m - 1);
      w.exit_code[m - 1] = KIND_WARP_EXIT - (m - 1);
      set_kind_if_in_grid(w.entry_x[m - 1], w.entry_y[m - 1], w.entry_code[m - 1]);
      set_kind_if_in_grid(w.exit_x[m - 1], w.exit_y[m - 1], w.exit_code[m - 1]);
    }
    w.pair_count = count - 1;
    return;
  }
}

void remove_tee() {
  build_hole_geometry();
  park_ball_zero();
  forget_tee();
  hole_grid.tee_state = 0;
  shot.ball_ready = 0;
  consume_click();
}

void apply_editor_click() {
  HoleGrid& g = hole_grid;
  WarpTable& w = warp_table;
  const int tool = editor.tool;

  // An unfinished warp entry does not outlive its tool or the start of aiming.
  if (w.warp_entry_pending == 1 && (tool != TOOL_WARP_ZONES || shot.camera_mode == 1)) undo_pending_entry();

  // A loaded hole's first ball goes on its tee, or is parked when it has none.
  if (g.tee_state == 2 && tool == TOOL_NOTHING) {
    put_ball_on_tee();
    shot.putt_pressed = 0;
  }
  if (g.tee_state == 1 && tool == TOOL_NOTHING) park_for_hole_without_tee();

  // A stored click waits until the mouse is over a cell of the grid.
  if (editor.cursor_off_grid != 0) return;
  const int ci = editor.cursor_cell[0], cj = editor.cursor_cell[1];
  if (!in_grid(ci, cj)) return;
  int& k = g.cell_kind[ci][cj];
  int& h = g.height[ci][cj];
  int& r = g.rail_flags[ci][cj];
  const int ch = editor.cursor_choice;
  const bool any_click = left_click() || right_click();

  // A choice made by another tool's preview (the tool changed since) means nothing here.
  if (any_click && editor.cursor_choice_tool != tool) {
    consume_click();
    return;
  }

  // Wherever a click writes a kind on a warp cell, the pair is removed before the kind is
  // written, since removing it gives the cell its old kind back.

  // Half-grass corner: the same for either button, and the tee stays.
  if (tool == TOOL_BLOCKS && any_click && ch >= 4 && ch <= 7) {
    remove_warp_pair_at_cell();
    if (h > 0) k = ch;
    r = 0;
    consume_click();
  }
  if (tool == TOOL_BLOCKS && left_click()) {
    // Grass rises a level; any other cell becomes the block or ramp at its height.
    const bool grass = k == KIND_GRASS;
    remove_warp_pair_at_cell();
    if (grass && h < MAX_LEVEL) ++h;
    k = (ch >= 0 && ch <= 3) ? ch : KIND_GRASS;
    // A ramp needs a level to slope within: at height 0 it would be invisible while its
    // railings stood out of the floor.
    if (is_ramp_kind(k) && h == 0) h = 1;
    r = 0;
    consume_click();
    if (is_tee_cell(ci, cj)) remove_tee();
  }
  if (tool == TOOL_CONVEYOR_BELTS && left_click()) {
    const bool placed = place_cell_object(k, r, ch, KIND_CONVEYOR_NEG_Y, KIND_CONVEYOR_NEG_X);
    if (is_tee_cell(ci, cj) || placed) remove_tee();
  }
  if (tool == TOOL_OSCILLATING_BLOCKS && left_click()) {
    if (!is_ramp_kind(k) && ch == KIND_OSCILLATING_BLOCK) {
      remove_warp_pair_at_cell();
      k = KIND_OSCILLATING_BLOCK;
      r = 0;
      build_hole_geometry();
    }
    consume_click();
    if (is_tee_cell(ci, cj)) remove_tee();
  }
  if (tool == TOOL_WATER && left_click()) {
    const bool placed = place_cell_object(k, r, ch, KIND_WATER, KIND_WATER);
    if (is_tee_cell(ci, cj) || placed) remove_tee();
  }
  if (tool == TOOL_SAND && left_click()) {
    place_cell_object(k, r, ch, KIND_SAND, KIND_SAND);
    if (is_tee_cell(ci, cj)) remove_tee();
  }
  if (tool == TOOL_BUMPERS && left_click()) {
    place_cell_object(k, r, ch, KIND_BUMPER, KIND_BUMPER);
    if (is_tee_cell(ci, cj)) remove_tee();
  }

  // Tee requests left by loading or clearing a hole, and the Place Ball tool.
  if (g.tee_state != 0 || ((left_click() || right_click()) && tool == TOOL_PLACE_BALL)) {
    if (g.tee_state == 1) {
      park_for_hole_without_tee();
      consume_click();
    } else if (g.tee_state == 2) {
      put_ball_on_tee();
      consume_click();
    } else {
      if (ch == CHOICE_TEE && left_click() && is_grass_or_half(k)) {
        build_hole_geometry();
        g.tee_level = h;
        g.tee_x = cell_corner(ci);
        g.tee_y = cell_corner(cj);
        place_ball(0, h, static_cast<float>(g.tee_x), static_cast<float>(g.tee_y));
        shot.ball_ready = 1;
        shot.putt_pressed = 0;
      }
      if (ch == CHOICE_TEE && right_click()) remove_tee();
      else consume_click();
    }
  }

  if (tool == TOOL_WARP_ZONES && (left_click() || right_click())) {
    // Pairs are numbered 0 to 9; with ten the table is full.
    if (left_click() && w.pair_count >= 0 && w.pair_count < MAX_WARPS) place_warp_end(ci, cj, ch);
    if (right_click()) {
      if (w.warp_entry_pending == 1) undo_pending_entry();
      remove_warp_pair_at_cell();
    }
    consume_click();
  }

  if (tool == TOOL_RAILINGS && left_click()) {
    // A ramp's sloped railing belongs on a ramp only.
    const bool sloped_choice = ch == RAMP_RAIL_NEAR || ch == RAMP_RAIL_FAR;
    if (!sloped_choice || is_ramp_kind(k)) r = add_railing(r, ch);
    consume_click();
    remove_warp_pair_at_cell();
    if (is_object_kind(k)) k = KIND_GRASS;
    if (is_tee_cell(ci, cj)) remove_tee();
  }

  if (tool == TOOL_BLOCKS && right_click()) {
    const int before = k;
    remove_warp_pair_at_cell();
    if (h > 0) {
      if (ch == -1 || before != KIND_GRASS || ch < 0 || ch > 3) {
        if (before < 4) --h;  // a half-grass cell keeps its height
        k = KIND_GRASS;
      } else {
        k = (ch + 2) % 4;  // the ramp that rises the other way
      }
    }
    consume_click();
    r = 0;
    if (is_tee_cell(ci, cj)) remove_tee();
    return;
  }

  if (tool == TOOL_RAILINGS && right_click()) {
    r = 0;
    consume_click();
  }
  if (tool == TOOL_CONVEYOR_BELTS && right_click()) clear_cell_object(k, r, KIND_CONVEYOR_NEG_Y, KIND_CONVEYOR_NEG_X);
  if (tool == TOOL_WATER && right_click()) clear_cell_object(k, r, KIND_WATER, KIND_WATER);
  if (tool == TOOL_SAND && right_click()) clear_cell_object(k, r, KIND_SAND, KIND_SAND);
  if (tool == TOOL_BUMPERS && right_click()) clear_cell_object(k, r, KIND_BUMPER, KIND_BUMPER);
  if (tool == TOOL_OSCILLATING_BLOCKS && right_click()) {
    if (k == KIND_OSCILLATING_BLOCK) {
      k = KIND_GRASS;
      if (moving_block_count > 0) remove_last_moving_block();
      r = 0;
    }
    consume_click();
  }

  if (right_click() && is_tee_cell(ci, cj)) remove_tee();
}
