// The per-frame step of the 3-D hole: clear, draw, put waiting balls on the tee, apply
// editor clicks, aim, serve the network thread's requests, run the physics.
#include "scene/view_state.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <plib/pu.h>

#include "core/physics/ball_contacts.h"
#include "core/flow/game_flow.h"
#include "core/hole/hole_model.h"
#include "core/frame_loop.h"
#include "core/play/input.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "core/sound/sound.h"
#include "online/chat_window.h"
#include "online/net_state.h"
#include "online/online_dialogs.h"
#include "scene/camera_picking.h"
#include "scene/editor_previews.h"
#include "scene/editor_state.h"
#include "scene/hole_batches.h"
#include "scene/objects.h"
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
  // Reading the depth buffer stalls the renderer, so the point is read only when a tool
  // needs it; without one it keeps its last value.
  const bool tool_chosen = editor.tool >= 0 && editor.tool <= 8;
  if (shot.camera_mode == 0) picked = tool_chosen && pick_world_point(&px, &py);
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
  bool game_started;
  {
    SessionLock lock;
    game_started = net_link.command_letter == 'X';
  }
  if (game_started && connect_dialog) {
    puDeleteObject(connect_dialog);
    connect_dialog = nullptr;
  }
  if (take_request(net_link.connect_failed_request)) show_connect_dialog(2);
  // Everybody is ready: the host gets its play menu back.
  if (take_request(net_link.show_play_menu_request) && widgets.play_menu_bar &&
      !widgets.play_menu_bar->isVisible())
    widgets.play_menu_bar->reveal();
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

// How far from the ball's centre the putter and its box can reach while aiming, in world
// units: the longest reach at full power and half the putter's diagonal, with room to spare.
constexpr float AIM_REACH = 1.2f * (25.0f + MAX_AIM_POWER) + 17.0f + 16.0f;

// The window rectangle that the putter and the power meter can cover around the current
// ball, with the scissor test set to it; no part when the ball is not on screen.
DrawnArea scissor_to_aim_area() {
  DrawnArea area;
  float ball[3];
  double at[3];
  if (!read_geom_position(physics.current_ball_geom, ball) || !project_to_window(ball, at)) return area;
  // The power meter, with either of its offsets.
  double lo_x = at[0] + 19 - 153, hi_x = at[0] + 133, lo_y = at[1] + 19 - 60, hi_y = at[1] + 41;
  for (int corner = 0; corner < 8; ++corner) {
    const float p[3] = {ball[0] + ((corner & 1) ? AIM_REACH : -AIM_REACH),
                        ball[1] + ((corner & 2) ? AIM_REACH : -AIM_REACH),
                        ball[2] + ((corner & 4) ? AIM_REACH : -AIM_REACH)};
    double w[3];
    if (!project_to_window(p, w)) return area;
    lo_x = std::fmin(lo_x, w[0]);
    hi_x = std::fmax(hi_x, w[0]);
    lo_y = std::fmin(lo_y, w[1]);
    hi_y = std::fmax(hi_y, w[1]);
  }
  // Two pixels of room for rounding, then the window's bounds.
  const int x0 = std::max(0, static_cast<int>(std::floor(lo_x)) - 2);
  const int y0 = std::max(0, static_cast<int>(std::floor(lo_y)) - 2);
  const int x1 = std::min(settings.window_width, static_cast<int>(std::ceil(hi_x)) + 2);
  const int y1 = std::min(settings.window_height, static_cast<int>(std::ceil(hi_y)) + 2);
  if (x1 <= x0 || y1 <= y0) return area;
  area = {true, x0, y0, x1 - x0, y1 - y0};
  glScissor(area.x, area.y, area.w, area.h);
  glEnable(GL_SCISSOR_TEST);
  return area;
}

}  // namespace

DrawnArea update_and_draw_frame(FrameDrawing drawing) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_GEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glPushMatrix();

  place_waiting_ball();
  apply_camera();  // also moves the camera towards the ball, drawn or not
  DrawnArea area;
  if (drawing == FrameDrawing::aim_area) area = scissor_to_aim_area();
  const bool draw = drawing != FrameDrawing::none;
  if (draw) {
    glClearColor(0, 0, 0, 1);
    glClearDepth(0.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Only a drag turns the view far enough to see the floor from below.
    draw_floor(view.drag_rotation == 1 && view.drag_started == 1);
    // The background is the first thing the frame shows, but drawn after the opaque floor
    // and only where it left the depth cleared, it costs only the pixels that show it.
    draw_background_where_empty();
  }
  apply_editor_click();
  if (draw) draw_hole_cells();  // and the tee
  update_editor_cursor();
  if (shot.camera_mode == 1) update_aim();
  serve_network_requests();

  step_ball_physics(0);
  step_ball_physics(0);
  step_ball_physics(draw ? 1 : 0);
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
  return area;
}
