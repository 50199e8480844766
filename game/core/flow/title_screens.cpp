// The title sequence: the title picture, then the splash picture, then the main menu.
#include <GL/glut.h>

#include "core/flow/game_flow.h"
#include "core/flow/screen_2d.h"
#include "core/settings.h"
#include "scene/textures.h"

namespace {

constexpr int TITLE_LAST_FRAME = 180;
constexpr int SPLASH_LAST_FRAME = 360;

// One picture over the whole window; texturing stays on and the depth test off afterwards.
void draw_full_window_picture(GLuint texture) {
  begin_2d_screen();
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glColor3f(1, 1, 1);
  draw_textured_quad(texture, 0, 0, settings.window_width, settings.window_height);
  end_2d_screen();
}

void delete_picture(GLuint& texture) {
  if (texture) glDeleteTextures(1, &texture);
  texture = 0;
}

}  // namespace

void draw_title_picture() { draw_full_window_picture(textures.title_screen); }

void draw_splash_picture() { draw_full_window_picture(textures.splash); }

void advance_title_sequence() {
  ++game_flow.title_frame;
  // A click jumps to the last frame of the picture on screen.
  if (game_flow.title_skip_request > 0 && game_flow.title_frame <= TITLE_LAST_FRAME) {
    game_flow.title_frame = TITLE_LAST_FRAME;
    game_flow.title_skip_request = 0;
  }
  if (game_flow.title_skip_request > 0 && game_flow.title_frame > TITLE_LAST_FRAME &&
      game_flow.title_frame <= SPLASH_LAST_FRAME) {
    game_flow.title_frame = SPLASH_LAST_FRAME;
    game_flow.title_skip_request = 0;
  }
  if (game_flow.title_frame <= TITLE_LAST_FRAME)
    draw_title_picture();
  else
    draw_splash_picture();
  if (game_flow.title_frame == TITLE_LAST_FRAME) delete_picture(textures.title_screen);
  if (game_flow.title_frame >= SPLASH_LAST_FRAME) {
    game_flow.title_frame = 0;
    delete_picture(textures.splash);
    game_flow.main_menu_state = 1;
  }
}
