// The score card and leader board screens, the Stats dialogs, and the banner's clock.
#include <GL/glut.h>
#include <plib/pu.h>

#include <cstdio>
#include <string>

#include "core/hole/course_table.h"
#include "core/flow/dialog_text_colour.h"
#include "core/flow/game_flow.h"
#include "core/flow/leader_board.h"
#include "core/flow/score_board.h"
#include "core/frame_online_reads.h"
#include "core/flow/score_rules.h"
#include "core/flow/screen_2d.h"
#include "core/settings.h"
#include "online/net_state.h"
#include "platform/frame_timer.h"
#include "scene/textures.h"

// The score board's one definition; draw_score_card copies its player names under the session
// lock, and player_count is read through shared_player_count, because the network thread writes
// both.
ScoreBoard score_board;
// expire_result_banner is what clears this record's shown and sound-played flags once the banner
// has been up for 3 seconds.
ResultBanner result_banner;

namespace {

// Non-null exactly while that Stats dialog exists: show_* refuses to open a second one, and
// close_dialog deletes it and sets the pointer back to null.
puDialogBox* score_card_dialog = nullptr;
puDialogBox* leader_board_dialog = nullptr;

// Bitmap text; each line break continues 18 units lower. Texturing is off while it is
// drawn, or the glyphs would take the colour of whatever texel the raster position hits.
void draw_text_at(int x, int y, int red, int green, int blue, const std::string& text) {
  // Saving the enable bits means glPopAttrib turns texturing back on for callers such as
  // draw_score_card, which drew a textured picture just before.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_TEXTURE_2D);
  glColor3ub(static_cast<GLubyte>(red), static_cast<GLubyte>(green), static_cast<GLubyte>(blue));
  glRasterPos2i(x, y);
  for (char c : text) {
    if (c == '\n') {
      // The projection from begin_2d_screen puts y = 0 at the bottom, so the next line goes down
      // by lowering y: for "a\nb" at y = 300, b is drawn at 282.
      y -= 18;
      glRasterPos2i(x, y);
      continue;
    }
    // The cast keeps bytes above 127 from reaching GLUT as negative character codes.
    glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, static_cast<unsigned char>(c));
  }
  glPopAttrib();
}

void draw_title(int second_red, int second_green, int second_blue) {
  const int W = settings.window_width, H = settings.window_height;
  // The first copy, one unit left of and below the second, is mostly covered by it; only a
  // one-unit edge in this colour stays visible.
  draw_text_at(W / 2 - 117, H / 2 + 134, 163, 165, 5, "Zembrook");
  draw_text_at(W / 2 - 118, H / 2 + 135, second_red, second_green, second_blue, "Zembrook");
}

// The Stats dialogs: a 500 x 350 box with an OK below where the card is drawn.
puDialogBox* open_stats_dialog(puCallback on_ok, const char* note) {
  const int W = settings.window_width, H = settings.window_height;
  // The box is centred on the window: for 800 x 600 its corner is at (150, 125).
  puDialogBox* dialog = new puDialogBox(W / 2 - 250, H / 2 - 175);
  // Objects created between the dialog and close() become its children, so their positions are
  // relative to the dialog's corner.
  new puFrame(0, 0, 500, 350);
  if (note) {
    puText* text = new puText(18, 185);
    text->setLabel(note);
    dialog_text_colour_rule(text);
  }
  // 40 units wide, from x = 230 to 270 of the 500-wide box, so it is centred at 250.
  puOneShot* ok = new puOneShot(230, 10, 270, 30);
  ok->setLegend("OK");
  ok->setCallback(on_ok);
  dialog->close();
  dialog->reveal();
  return dialog;
}

void close_dialog(puDialogBox*& dialog) {
  // Setting the pointer to null afterwards lets the matching show_* open a new dialog.
  if (dialog) puDeleteObject(dialog);
  dialog = nullptr;
}

}  // namespace

void draw_card_text(int column, int row, int red, int green, int blue, const char* text) {
  // place_card_text chooses the position and the shortened text; this function only draws them.
  PlacedText placed = place_card_text(column, row, text, settings.window_width, settings.window_height);
  draw_text_at(placed.x, placed.y, red, green, blue, placed.text);
}

void draw_board_text(int row, int column, int red, int green, int blue, const char* text) {
  PlacedText placed = place_board_text(row, column, text, settings.window_width, settings.window_height);
  draw_text_at(placed.x, placed.y, red, green, blue, placed.text);
}

void draw_score_card() {
  const int W = settings.window_width, H = settings.window_height;
  // This must be matched by end_2d_screen at the end, or the hole's projection and modelview
  // matrices stay replaced.
  begin_2d_screen();
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  // White, so the colour used with the texture does not tint the card picture.
  glColor3ub(255, 255, 255);
  // The card covers 480 x 305 units around the window centre; draw_leader_board fills the same
  // rectangle.
  draw_textured_quad(textures.score_card, W / 2 - 240, H / 2 - 140, W / 2 + 240, H / 2 + 165);
  draw_title(67, 53, 253);

  // "%.*s" reads at most 19 bytes of each name, so each copy ends in a terminator even if the
  // source array does not.
  char names[MAX_PLAYERS][PLAYER_NAME_SIZE];
  {
    // The lock is held only for the copy and is released at the closing brace, before
    // shared_player_count takes it again.
    SessionLock lock;
    for (int p = 0; p < MAX_PLAYERS; ++p)
      std::snprintf(names[p], sizeof names[p], "%.*s", PLAYER_NAME_SIZE - 1, score_board.player_names[p]);
  }
  const char* name_list[MAX_PLAYERS] = {names[0], names[1], names[2], names[3]};
  CardInputs in;
  in.hole_count = course_table.course_hole_count;
  in.player_count = shared_player_count();
  in.current_hole = score_board.current_hole;
  in.par = course_table.par;
  // The stroke array is passed by pointer; its rows of MAX_HOLES (18) entries match the type that
  // CardInputs expects.
  in.strokes = score_board.strokes;
  in.names = name_list;
  for (const ScreenCell& cell : score_card_cells(in))
    draw_card_text(cell.column, cell.row, 0, 0, 0, cell.text.c_str());
  end_2d_screen();
}

void draw_leader_board() {
  const int W = settings.window_width, H = settings.window_height;
  begin_2d_screen();
  // Texturing and the depth test are disabled here, and glPopAttrib restores their enabled state
  // once the board is drawn.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_TEXTURE_2D);
  glShadeModel(GL_FLAT);
  glDisable(GL_DEPTH_TEST);
  glColor3f(0.92f, 0.93f, 0.0f);
  glBegin(GL_QUADS);
  glVertex2i(W / 2 - 240, H / 2 - 140);
  glVertex2i(W / 2 + 240, H / 2 - 140);
  glVertex2i(W / 2 + 240, H / 2 + 165);
  glVertex2i(W / 2 - 240, H / 2 + 165);
  glEnd();
  draw_title(178, 4, 86);
  int n = course_table.course_hole_count;
  // Out-of-range hole counts are held to 0..18 before they reach the header: 20 reads "18 HOLES.".
  for (const ScreenCell& cell : leader_board_cells(leader_board, n < 0 ? 0 : (n > MAX_HOLES ? MAX_HOLES : n)))
    draw_board_text(cell.row, cell.column, 0, 0, 0, cell.text.c_str());
  glPopAttrib();
  end_2d_screen();
}

void show_score_card_dialog(puObject*) {
  // One card at a time: a second dialog would leave the first one open for good.
  if (score_card_dialog) return;
  // While this flag is set, picture_moves_by_itself is true.
  game_flow.score_card_open = 1;
  score_card_dialog = open_stats_dialog(close_score_card_dialog, "No score card available after Go To hole in use.");
}

void close_score_card_dialog(puObject*) {
  // The flag is cleared even when no dialog exists; close_dialog does nothing to a null pointer.
  game_flow.score_card_open = 0;
  close_dialog(score_card_dialog);
}

void show_leader_board_dialog(puObject*) {
  if (leader_board_dialog) return;
  game_flow.leader_board_open = 1;
  leader_board_dialog = open_stats_dialog(close_leader_board_dialog, nullptr);
}

void close_leader_board_dialog(puObject*) {
  game_flow.leader_board_open = 0;
  close_dialog(leader_board_dialog);
}

// The banner's clock is wall time: it must last 3 seconds however busy the processor is.
bool expire_result_banner(int flag) {
  // Any flag other than 1 leaves the banner untouched and reports that it did not expire.
  if (flag != 1) return false;
  // Whole seconds, truncated: 2999 ms gives 2 and the banner stays; 3000 ms gives 3 and it goes.
  if ((wall_clock_ms() - result_banner.result_banner_clock) / 1000 < 3) return false;
  result_banner.result_banner_shown = 0;
  result_banner.result_sound_played = 0;
  return true;
}
