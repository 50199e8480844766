// Pure rules of the frame loop: the status line, the end-of-course text and the edge pan.
#include "core/frame_rules.h"

#include <cstdio>

void format_status_line(char* out, std::size_t size, const char* name, int strokes, int hole, int par) {
  // A count of 120 shows as 99, so the count field is never longer than 2 digits.
  if (strokes > 99) strokes = 99;
  std::snprintf(out, size, "%.6s  %d  Hole %d  Par %d", name, strokes, hole, par);
}

void format_winner_text(char* out, std::size_t size, int counted, const int totals[4],
                        const char* const names[4]) {
  // The text starts empty, so the last check can tell whether a winner or a tie was written.
  out[0] = '\0';
  if (counted >= 2 && counted <= 4) {
    bool any_equal = false;
    for (int a = 0; a < counted; ++a)
      for (int b = a + 1; b < counted; ++b)
        if (totals[a] == totals[b]) any_equal = true;
    if (any_equal) std::snprintf(out, size, "Tie Game!");
    for (int p = 0; p < counted; ++p) {
      bool lowest = true;
      for (int q = 0; q < counted; ++q)
        if (q != p && totals[p] >= totals[q]) lowest = false;
      if (lowest) std::snprintf(out, size, "%s has won the game!", names[p]);
    }
  }
  // For 2 to 4 players there is always either a unique lowest total or a shared one, so "Good
  // Game." appears only for other counts.
  if (out[0] == '\0') std::snprintf(out, size, "Good Game.");
}

namespace {

// One component change, undone when it would leave [-1600, 1536].
void pan(float& component, float delta) {
  float moved = component + delta;
  // The whole step is refused rather than clamped: 1530 + 10 would be 1540, so the component stays
  // at 1530.
  if (moved <= 1536.0f && moved >= -1600.0f) component = moved;
}

struct EdgeMove {
  int first_axis;  // 0 x, 1 y
  float first, second;
};

// By azimuth index (45, 135, 225, 315) and edge (left, right, top, bottom).
const EdgeMove EDGE_MOVES[4][4] = {
    {{0, +10, -10}, {0, -10, +10}, {1, -10, -10}, {1, +10, +10}},
    {{0, -10, -10}, {0, +10, +10}, {1, +10, -10}, {1, -10, +10}},
    {{0, -10, +10}, {0, +10, -10}, {1, +10, +10}, {1, -10, -10}},
    {{0, +10, +10}, {0, -10, -10}, {1, -10, +10}, {1, +10, -10}},
};

}  // namespace

bool mouse_at_window_edge(int mouse_x, int mouse_y, int width, int height) {
  return mouse_x < 10 || mouse_x > width - 10 || mouse_y < 10 || mouse_y > height - 10;
}

void apply_edge_pan(float target[3], float azimuth, int mouse_x, int mouse_y, int width, int height) {
  // Azimuths from 0 up to just under 360 give rows 0..3; 360 or more returns without panning.
  int row = static_cast<int>(azimuth) / 90;
  if (row < 0 || row > 3) return;
  // In a corner, two edges hold at once and both of their moves are applied.
  const bool edges[4] = {mouse_x < 10, mouse_x > width - 10, mouse_y < 10, mouse_y > height - 10};
  for (int edge = 0; edge < 4; ++edge) {
    if (!edges[edge]) continue;
    const EdgeMove& m = EDGE_MOVES[row][edge];
    pan(target[m.first_axis], m.first);
    // Each component is checked by itself, so one may move while the other is refused.
    pan(target[1 - m.first_axis], m.second);
  }
}

const char* status_legend(const char* hole_line, int hole, int hole_count, bool waiting_for_opponent) {
  if (waiting_for_opponent) return "Waiting For Opponent";
  // No course loaded returns null, and that check comes after the waiting check.
  if (hole_count <= 0) return nullptr;
  return hole <= hole_count ? hole_line : "Finished Course";
}
