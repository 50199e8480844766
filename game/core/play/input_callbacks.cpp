// The GLUT keyboard, mouse and window callbacks: every event goes to PUI first; what PUI,
// the menu bars and the on-screen buttons leave drives the game on the next frame.
#include <GL/glut.h>
#include <plib/pu.h>

#include "core/frame_loop.h"
#include "core/redraw_rule.h"
#include "core/flow/game_flow.h"
#include "core/play/input.h"
#include "core/play/input_rules.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "online/net_state.h"
#include "scene/editor_state.h"
#include "scene/view_state.h"

MouseState mouse;
bool shot_clicked = false;

namespace {

bool shown(puObject* widget) { return widget && widget->isVisible(); }

void move_widget(puObject* widget, int x, int y) {
  if (widget) widget->setPosition(x, y);
}

// Every open dialog sits in the middle of the window again.
void recentre_open_dialogs(int width, int height) {
  puInterface* root = puGetUltimateLiveInterface();
  if (!root) return;
  for (puObject* child = root->getFirstChild(); child; child = child->getNextObject()) {
    if (!(child->getType() & PUCLASS_DIALOGBOX)) continue;
    int w = 0, h = 0, x = 0, y = 0;
    child->getSize(&w, &h);
    centred_dialog_position(width, height, w, h, &x, &y);
    child->setPosition(x, y);
  }
}

ClickScene gather_click_scene(int button, int state, int x, int y, int pui_answer) {
  ClickScene s;
  s.width = settings.window_width;
  s.height = settings.window_height;
  s.menu_click_guard = editor.menu_click_guard != 0;
  s.pending_confirmation = game_flow.pending_confirmation;
  s.editor_bar_shown = shown(widgets.editor_menu_bar);
  s.play_bar_shown = shown(widgets.play_menu_bar);
  // PUI's own hit test of the bars, asked only where the rules reach it. The score card is
  // modal: under it the bars open no menu.
  if (!s.menu_click_guard && s.pending_confirmation == 0 && game_flow.score_card_open == 0) {
    const int pui_y = s.height - y;
    s.editor_bar_hit = s.editor_bar_shown && widgets.editor_menu_bar->checkHit(button, state, x, pui_y);
    s.play_bar_hit = s.play_bar_shown && widgets.play_menu_bar->checkHit(button, state, x, pui_y);
  }
  s.pui_took_event = pui_answer != 0;
  s.putt_shown = shown(widgets.putt_button);
  if (widgets.putt_button) widgets.putt_button->getPosition(&s.putt_x, &s.putt_y);
  puObject* view_buttons[4] = {widgets.zoom_in_button, widgets.zoom_out_button, widgets.rotate_left_button,
                               widgets.rotate_right_button};
  for (int i = 0; i < 4; ++i) {
    // A missing button gets a zone no pointer can reach.
    s.view_x[i] = -1000;
    s.view_y[i] = -1000;
    if (view_buttons[i]) view_buttons[i]->getPosition(&s.view_x[i], &s.view_y[i]);
  }
  s.score_card_open = game_flow.score_card_open != 0;
  // The score card is always centred (500 x 350).
  centred_dialog_position(s.width, s.height, 500, 350, &s.score_card_x, &s.score_card_y);
  s.camera_mode = shot.camera_mode;
  s.shot_state = shot.shot_state;
  s.cursor_off_grid = editor.cursor_off_grid;
  return s;
}

}  // namespace

void handle_keyboard(unsigned char key, int, int) {
  request_redraw();  // what the input changes shows on the next frame
  puKeyboard(key, PU_DOWN);
  if (escape_asks_to_exit(key, game_flow.title_frame, game_flow.main_menu_state, game_flow.pending_confirmation,
                          game_flow.score_card_open, game_flow.leader_board_open, game_flow.pick_up_open,
                          game_flow.goto_open)) {
    game_flow.pending_confirmation = 3;
    show_confirm_dialog("Do you really wish to exit the game?", 0);
  }
  glutPostRedisplay();
}

void handle_special_key(int key, int, int) {
  request_redraw();
  puKeyboard(key + PU_KEY_GLUT_SPECIAL_OFFSET, PU_DOWN);
}

void handle_mouse_motion(int x, int y) {
  request_redraw();
  // The title sequence ignores the pointer entirely.
  if (game_flow.title_frame > 0) return;
  puMouse(x, y);
  apply_mouse_motion(mouse, x, y, settings.window_width, settings.window_height, shown(widgets.editor_menu_bar),
                     shown(widgets.play_menu_bar));
}

void handle_mouse_button(int button, int state, int x, int y) {
  request_redraw();
  switch (route_mouse_button(mouse, button, state, x, y, game_flow.title_frame)) {
    case ButtonRoute::TitleSkip:
      game_flow.title_skip_request = 1;
      return;
    case ButtonRoute::TitleDrop:
      return;
    case ButtonRoute::Drag:
      view.drag_rotation = 1;
      return;
    case ButtonRoute::Pui:
      break;
  }
  view.drag_rotation = 0;
  view.drag_started = 0;
  int pui_answer = puMouse(button, state, x, y);

  ClickScene scene = gather_click_scene(button, state, x, y, pui_answer);
  switch (mouse_button_decision(mouse, scene, button, state, x, y)) {
    case ClickAction::None:
      break;
    case ClickAction::ClearMenuGuard:
      editor.menu_click_guard = 0;
      break;
    case ClickAction::EditorLeft:
      editor.editor_click = 1.0f;
      break;
    case ClickAction::EditorRight:
      editor.editor_click = 2.0f;
      break;
    case ClickAction::TakeShot: {
      {
        SessionLock lock;
        shot_clicked = true;
      }
      control_shot(SHOT_TAKE);
      shot.putt_pressed = 0;
      break;
    }
    case ClickAction::TogglePuttMode: {
      SessionLock lock;
      shot.mouse_putt_mode = shot.mouse_putt_mode ? 0 : 1;
      break;
    }
  }
}

void handle_reshape(int width, int height) {
  request_whole_redraw();
  // In full screen the window is as large as the screen: the picture, the widgets and the
  // hit zones all use that size (Config.glf keeps the configured one: configured_width).
  ReshapeSize size = reshape_size(width, height, settings.full_screen);
  settings.window_width = size.width;
  settings.window_height = size.height;
  const int W = size.width, H = size.height;

  move_widget(widgets.tool_indicator, W / 2 - 80, 10);
  move_widget(widgets.zoom_in_button, W - 60, 40);
  move_widget(widgets.zoom_out_button, W - 60, 10);
  move_widget(widgets.rotate_left_button, W - 90, 25);
  move_widget(widgets.rotate_right_button, W - 30, 25);
  move_widget(widgets.putt_button, W - 100, H - 50);
  move_widget(widgets.status_frame, W / 2 - 123, 10);
  recentre_open_dialogs(W, H);

  // A window dragged beyond the limits springs back; asked only when the size is wrong, so
  // the reshape this causes changes nothing more.
  if (size.resize_window) glutReshapeWindow(W, H);

  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-(W / 2 - 1), W / 2 - 1, -(H / 2 - 1), H / 2 - 1, 2500.0, -2500.0);
  glMatrixMode(GL_MODELVIEW);
}

void accumulate_mouse_delta(int x, int y) {
  if (!mouse.drag_latched) {
    // The first call of a drag only remembers where it starts.
    mouse.drag_last_x = x;
    mouse.drag_last_y = y;
    mouse.drag_latched = true;
  }
  view.drag_angle_y += static_cast<float>(x - mouse.drag_last_x);
  view.drag_angle_x += static_cast<float>(y - mouse.drag_last_y);
  mouse.drag_last_x = x;
  mouse.drag_last_y = y;
}
