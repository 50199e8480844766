// The hole editor's rules without drawing: what each tool's preview chooses for the point
// under the mouse, and what a stored click does to the hole grid, the tee and the warp pairs.
#pragma once

// Cursor choices of the tools that are not cell kinds or rail bits.
constexpr int CHOICE_WARP_ENTRY = -100;
constexpr int CHOICE_WARP_EXIT = -200;

// Tools (EditorState::tool).
enum EditorTool {
  TOOL_NOTHING = -1,
  TOOL_BLOCKS = 0,
  TOOL_RAILINGS = 1,
  TOOL_CONVEYOR_BELTS = 2,
  TOOL_OSCILLATING_BLOCKS = 3,
  TOOL_PLACE_BALL = 4,
  TOOL_WARP_ZONES = 5,
  TOOL_WATER = 6,
  TOOL_SAND = 7,
  TOOL_BUMPERS = 8
};

// The grid cell under a picked world point.
struct PreviewCell {
  int column = -1, row = -1;          // may lie outside 0..48
  float corner_x = 0, corner_y = 0;   // world x and y of the cell's low corner
  bool on_grid = false;
};

// The cell that holds the picked point: its corner is the largest multiple of 64 not above
// the point truncated toward zero.
PreviewCell locate_preview_cell(float picked_x, float picked_y);

// Whether column i, row j is the tee's cell; a hole without a tee has none.
bool is_tee_cell(int i, int j);

// 1 when (px, py) lies inside the triangle or on its boundary, 0 outside or when the triangle
// has no area; computed in single precision.
int point_in_triangle(const float triangle[6], float px, float py);

// The choice of a tool for the picked point on cell (i, j) of the hole, which must lie on the
// grid; (px, py) is the world point and (x0, y0) the cell's corner.
int preview_choice(int tool, int i, int j, float px, float py, float x0, float y0);

// The choices of single tools, from the cell's kind k, height h and rails r and the point's
// offsets (u, v) in the cell.
int block_tool_choice(int k, int h, float u, float v);
int railing_tool_choice(int k, int h, float px, float py, float x0, float y0);
int conveyor_tool_choice(int k, int h, float u, float v);

// Takes the warp pair whose entry or exit is the cursor cell away, restoring both cells and
// renumbering the later pairs; at most one pair per call.
void remove_warp_pair_at_cell();
// Takes the tee away and parks ball 0.
void remove_tee();
