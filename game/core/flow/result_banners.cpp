// The stroke-result banner of a holed ball and the winner banner at the end of the course.
#include <GL/glut.h>
#include <plib/pu.h>

#include "core/hole/course_table.h"
#include "core/frame_loop.h"
#include "core/flow/score_board.h"
#include "core/flow/score_rules.h"
#include "core/flow/screen_2d.h"
#include "core/settings.h"
#include "core/sound/sound.h"
#include "scene/textures.h"

namespace {

// This dialog is built by draw_game_over_banner and deleted by close_game_over_banner or
// reset_course_banners.
puDialogBox* game_over_dialog = nullptr;

// The pictures of the stroke-result table, row by row.
GLuint TextureSet::* const RESULT_PICTURES[STROKE_RESULT_ROWS] = {
    &TextureSet::result_hole_in_one, &TextureSet::par,          &TextureSet::bogey,
    &TextureSet::double_bogey,       &TextureSet::triple_bogey, &TextureSet::quadruple_bogey,
    &TextureSet::pitiful_bogey,      &TextureSet::birdie,       &TextureSet::eagle,
    &TextureSet::albatross,          &TextureSet::condor,
};

}  // namespace

void draw_stroke_result() {
  const int W = settings.window_width, H = settings.window_height;
  int hole = score_board.result_hole;
  // The par is looked up only for holes 1 to MAX_HOLES; any other hole passes 0.
  int par = hole >= 1 && hole <= MAX_HOLES ? course_table.par[hole] : 0;
  // The row picks both RESULT_PICTURES and the colour and sound in STROKE_RESULTS, so the two
  // tables must keep the same row order.
  int row = stroke_result_index(score_board.last_hole_strokes, par);
  const StrokeResultRow& result = STROKE_RESULTS[row];

  begin_2d_screen();
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The banner picture is tinted with the row's colour at full opacity.
  glColor4ub(static_cast<GLubyte>(result.red), static_cast<GLubyte>(result.green), static_cast<GLubyte>(result.blue), 255);
  // The 500 by 75 quad is centred horizontally and sits 100 pixels above the window centre.
  draw_textured_quad(textures.*RESULT_PICTURES[row], W / 2 - 250, H / 2 + 100, W / 2 + 250, H / 2 + 175);
  glDisable(GL_BLEND);
  end_2d_screen();

  // The sound request is cleared on every call. result_sound_played stops a second play; in this
  // file it is cleared only by reset_course_banners.
  if (settings.sound_on == 1 && result_banner.result_sound_pending == 1) {
    if (result_banner.result_sound_played != 1) {
      play_sound_slot(0, result.sound_slot);
      result_banner.result_sound_played = 1;
    }
    result_banner.result_sound_pending = 0;
  }
}

void draw_game_over_banner() {
  const int W = settings.window_width, H = settings.window_height;
  // reset_course_banners arms game_over_pending. The first call that finds it set builds the OK
  // dialog once and switches to the shown flag.
  if (!game_over_dialog && result_banner.game_over_pending == 1) {
    game_over_dialog = new puDialogBox(W / 2 - 175, H / 2 - 75);
    new puFrame(0, 0, 350, 150);
    puOneShot* ok = new puOneShot(155, 30, 195, 55);
    ok->setLegend("OK");
    ok->setCallback(close_game_over_banner);
    game_over_dialog->close();
    game_over_dialog->reveal();
    result_banner.game_over_pending = 0;
    result_banner.game_over_shown = 1;
  }
  if (result_banner.game_over_shown != 1) return;

  begin_2d_screen();
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glColor3ub(174, 17, 255);
  draw_textured_quad(textures.winner, W / 2 - 170, H / 2, W / 2 + 170, H / 2 + 72);
  // The enable bits are saved, so texturing is switched back on after the text is drawn.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_TEXTURE_2D);
  glColor3ub(255, 255, 255);
  glRasterPos2i(W / 2 - 154, H / 2 + 31);
  // The loop is bounded by the array size as well as by the terminator.
  for (const char* c = winner_text; *c && c < winner_text + sizeof winner_text; ++c)
    glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, static_cast<unsigned char>(*c));
  glPopAttrib();
  end_2d_screen();
}

void close_game_over_banner(puObject*) {
  if (game_over_dialog) puDeleteObject(game_over_dialog);
  game_over_dialog = nullptr;
  result_banner.game_over_shown = 0;
  // Closing the winner banner opens and draws the score card.
  show_score_card_dialog(nullptr);
  draw_score_card();
}

void reset_course_banners() {
  if (game_over_dialog) puDeleteObject(game_over_dialog);
  game_over_dialog = nullptr;
  result_banner.game_over_shown = 0;
  // A new course ends with its banner even when player 1 never holes out.
  result_banner.game_over_pending = 1;
  // The result banner and its sound are also re-armed for the new course.
  result_banner.result_banner_shown = 0;
  result_banner.result_sound_played = 0;
}
