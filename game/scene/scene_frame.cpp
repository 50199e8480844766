// The per-frame step of the 3-D hole: clear, draw, put waiting balls on the tee, apply
// editor clicks, aim, serve the network thread's requests, run the physics.
#include "scene/view_state.h"

#include <GL/gl.h>
#include <plib/pu.h>

#include "core/physics/ball_contacts.h"
#include "core/flow/game_flow.h"
#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "core/sound/sound.h"
#include "online/net_state.h"
#include "online/online_dialogs.h"
#include "scene/camera_picking.h"
#include "scene/cell_drawing.h"
#include "scene/editor_previews.h"
#include "scene/editor_state.h"
#include "scene/objects.h"
#include "scene/railings_drawing.h"
#include "scene/scene_rules.h"
#include "scene/textures.h"

ViewState view;
int animation_tick = 1;
float conveyor_scroll = 0;

namespace {

void restart_putt_settling() {
  SessionLock lock;
  shot.putt_in_progress = 1;
  turn.putt_settle_count = 0;
}

// Step 2: the current player's ball waits on its shelf until its turn puts it on the tee.
void place_waiting_ball() {
  const int k = score_board.current_player;
  if (!is_valid_player(k) || score_board.holed_out[k - 1] == 1) return;
  dGeomID geom = physics.ball_geom[k - 1];
  float p[3];
  if (read_geom_position(geom, p) && is_parked(p[2])) {
    if (k == 1) {
      restart_putt_settling();  // ball 0 goes on the tee through the editor's tee-state rules
    } else if (should_place_waiting_ball(k, hole_grid.tee_level)) {
      float x = 0, y = 0;
      tee_drop_corner(k - 1, &x, &y);  // beside a ball that rests on the tee, never onto it
      place_ball(k - 1, hole_grid.tee_level + 2, x, y);
      hole_grid.tee_state = 3;
      shot.ball_ready = 1;
      shot.putt_pressed = 0;
      restart_putt_settling();
      step_ball_physics(0);
      restart_putt_settling();
    }
  }
  physics.current_ball_geom = geom;
}

void floor_quad(float x, float y) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex3f(x, y, 0);
  glTexCoord2f(1, 0); glVertex3f(x + 64, y, 0);
  glTexCoord2f(1, 1); glVertex3f(x + 64, y + 64, 0);
  glTexCoord2f(0, 1); glVertex3f(x, y + 64, 0);
  glEnd();
}

// Step 5: the floor's grass and edge from above, a checkerboard seen only from below.
void draw_floor() {
  glEnable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  bool any_bound = false;
  GLuint bound = 0;
  for (int y = -1536; y <= 1536; y += 64) {
    for (int x = -1536; x <= 1536; x += 64) {
      const bool centre = x >= -1024 && x <= 1024 && y >= -1024 && y <= 1024;
      const GLuint texture = centre ? textures.bottom_grass : textures.edge;
      if (!any_bound || texture != bound) {
        glBindTexture(GL_TEXTURE_2D, texture);
        bound = texture;
        any_bound = true;
      }
      floor_quad(x, y);
    }
  }

  glBindTexture(GL_TEXTURE_2D, textures.line_texture);
  glFrontFace(GL_CW);
  bool blue = true;  // 49 quads a row: the alternation running on makes a checkerboard
  for (int y = -1536; y <= 1536; y += 64) {
    for (int x = -1536; x <= 1536; x += 64) {
      if (blue) glColor4f(0.1f, 0.1f, 0.7f, 1);
      else glColor4f(1, 1, 0, 1);
      blue = !blue;
      floor_quad(x, y);
    }
  }
  glFrontFace(GL_CCW);
}

// Step 7: every cell's column, railings and objects.
void draw_cells() {
  for (int i = 0; i < GRID_SIZE; ++i) {
    for (int j = 0; j < GRID_SIZE; ++j) {
      const float x = static_cast<float>(cell_corner(i)), y = static_cast<float>(cell_corner(j));
      const int h = hole_grid.height[i][j], k = hole_grid.cell_kind[i][j], r = hole_grid.rail_flags[i][j];
      // A cup cell's column is drawn by the railings drawer, around the cup's opening.
      if (h != 0 && (r <= 0 || ((r & 0x3F) != 0 && (r & CUP) == 0))) {
        if (is_ramp_kind(k)) draw_ramp_cell(x, y, h, k);
        else draw_cell_column(x, y, h, 1, k);
      }
      if (r != 0) draw_railings(x, y, h, k, r);
      if (k == KIND_OSCILLATING_BLOCK) draw_oscillating_block(x, y, h);
      if (k >= -299 && k <= -100) draw_warp_cell(x, y, h, k);
      if (k == KIND_BUMPER) draw_bumper(x, y, h);
    }
  }
}

// The hole editor's tool previews: each returns 1 when the pointer is off the grid.
int preview_tool(int tool, float* cell_x, float* cell_y, float picked_x, float picked_y, int* choice,
                 float* corner_x, float* corner_y) {
  ToolPreview preview = tool_preview(tool);
  if (!preview) return 1;
  return preview(cell_x, cell_y, picked_x, picked_y, view.view_azimuth, view.view_zoom, choice, corner_x, corner_y);
}

// Step 9: the point under the pointer and the editor tool's choice of cell.
void update_editor_cursor() {
  float px = 0, py = 0;
  bool picked = true;
  if (shot.camera_mode == 0) picked = pick_world_point(&px, &py);
  if (picked) {
    editor.picked_point[0] = px;
    editor.picked_point[1] = py;
  }
  editor.cursor_off_grid = 1;
  float cell_x = 0, cell_y = 0, corner_x = 0, corner_y = 0;
  int choice = 0;
  // A point that could not be picked is under no cell: no preview, no click applies.
  if (picked && shot.camera_mode == 0 && editor.tool >= 0 && editor.tool <= 8)
    editor.cursor_off_grid = preview_tool(editor.tool, &cell_x, &cell_y, px, py, &choice, &corner_x, &corner_y);
  editor.cursor_cell[0] = static_cast<int>(cell_x);
  editor.cursor_cell[1] = static_cast<int>(cell_y);
  editor.cursor_choice = choice;
  editor.cursor_choice_tool = editor.tool;
  editor.cursor_corner[0] = corner_x;
  editor.cursor_corner[1] = corner_y;
}

// Step 10: the aiming angle and the offsets that give the power, from the pointer.
void update_aim() {
  float ball[3];
  double b[3];
  if (!read_geom_position(physics.current_ball_geom, ball) || !project_to_window(ball, b)) return;
  AimResult aim = aim_from_pointer(static_cast<float>(mouse.mouse_x), static_cast<float>(mouse.mouse_y),
                                   static_cast<float>(b[0]), static_cast<float>(b[1]), view.view_azimuth);
  SessionLock lock;
  shot.aim_angle = aim.aim_angle;
  shot.aim_box_x = aim.aim_box_x;
  shot.aim_box_y = aim.aim_box_y;
}

// Takes a request flag of the network thread: true when it was set (and is now cleared).
bool take_request(unsigned char& flag) {
  SessionLock lock;
  if (flag != 1) return false;
  flag = 0;
  return true;
}

// Step 11: what the network thread asked the game thread to do.
void serve_network_requests() {
  if (take_request(peer_traffic.remote_aim_start)) start_aiming();
  if (take_request(peer_traffic.remote_shot_start)) take_shot();
  if (take_request(peer_traffic.remote_stopped)) cancel_shot();
  if (take_request(peer_traffic.pick_up_ball_received)) {
    pick_up_ball();
    game_flow.pick_up_open = 0;
  }
  {
    SessionLock lock;
    if (net_link.show_online_menu_request == 1) {
      net_link.show_online_menu_request = 0;
      if (!net_link.online_menu_dialog) show_online_menu();
    }
  }
  if (net_link.command_letter == 'X' && connect_dialog) {
    puDeleteObject(connect_dialog);
    connect_dialog = nullptr;
  }
  if (take_request(net_link.connect_failed_request)) show_connect_dialog(2);
  {
    SessionLock lock;
    if (net_link.quit_notice_request != -1) {
      if (!net_link.quit_notice_dialog) show_quit_notice(net_link.quit_notice_request);
      net_link.quit_notice_request = -1;
    }
  }
  {
    SessionLock lock;
    update_message_widgets();
  }
}

// Step 13: a drag begins from zero on the frame after both buttons went down.
void start_drag_if_new() {
  if (view.drag_rotation == 1 && view.drag_started == 0) {
    view.drag_angle_x = 0;
    view.drag_angle_y = 0;
    mouse.drag_latched = false;
    view.drag_started = 1;
  }
}

}  // namespace

void update_and_draw_frame() {
  glClearColor(0, 0, 0, 1);
  glClearDepth(0.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw_background();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_GEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glPushMatrix();

  place_waiting_ball();
  apply_camera();
  draw_floor();
  apply_editor_click();
  draw_cells();
  if (hole_grid.tee_level != -1) draw_tee(hole_grid.tee_x, hole_grid.tee_y, hole_grid.tee_level);
  update_editor_cursor();
  if (shot.camera_mode == 1) update_aim();
  serve_network_requests();

  step_ball_physics(0);
  step_ball_physics(0);
  step_ball_physics(1);
  update_putt_button();
  glPopMatrix();

  start_drag_if_new();

  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  advance_animation_counters(conveyor_scroll, animation_tick, net_link.thread_started == 1);
  if (settings.sound_on == 1 && game_flow.sounds_pending == 1 && game_flow.intro_sound_pending == 0) {
    load_sounds_and_music();
    game_flow.sounds_pending = 0;
  }
}
