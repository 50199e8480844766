// Pure rules of the keyboard, mouse and window callbacks.
#include "core/play/input_rules.h"

namespace {

bool within(int value, int low, int high) { return value >= low && value <= high; }

// A position outside the window moves to its centre, each axis on its own.
void centre_when_outside(MouseState& m, int width, int height) {
  if (m.mouse_x < 0 || m.mouse_x > width - 1) m.mouse_x = width / 2;
  if (m.mouse_y < 0 || m.mouse_y > height - 1) m.mouse_y = height / 2;
}

bool over_bar_titles(int x, int y, bool editor_bar_shown, bool play_bar_shown) {
  if (!within(y, 0, MENU_BAR_TITLES_HEIGHT)) return false;
  return (editor_bar_shown && within(x, 0, EDITOR_BAR_TITLES_WIDTH)) ||
         (play_bar_shown && within(x, 0, PLAY_BAR_TITLES_WIDTH));
}

// A click on one of the game's own widgets or bar titles, by their zones on the screen.
bool on_widget_zone(const MouseState& m, const ClickScene& s) {
  const int H = s.height, mx = m.mouse_x, my = m.mouse_y;
  if (s.putt_shown && within(mx, s.putt_x, s.putt_x + 90) && within(my, H - s.putt_y - 40, H - s.putt_y))
    return true;
  // The view buttons keep their zones even while hidden.
  for (int i = 0; i < 4; ++i)
    if (within(mx, s.view_x[i], s.view_x[i] + 20) && within(my, H - s.view_y[i] - 20, H - s.view_y[i]))
      return true;
  if (s.score_card_open && within(mx, s.score_card_x + 230, s.score_card_x + 270) &&
      within(my, H - s.score_card_y - 30, H - s.score_card_y - 10))
    return true;
  auto bar_titles = [&](bool shown, int width) {
    return shown && (within(mx, 0, width) || m.menu_bar_hover) &&
           (within(my, 0, MENU_BAR_TITLES_HEIGHT) || m.menu_bar_hover);
  };
  return bar_titles(s.editor_bar_shown, EDITOR_BAR_TITLES_WIDTH) || bar_titles(s.play_bar_shown, PLAY_BAR_TITLES_WIDTH);
}

}  // namespace

bool escape_asks_to_exit(int key, int title_frame, int main_menu_state, int pending_confirmation,
                         int score_card_open, int leader_board_open, int pick_up_open, int goto_open) {
  return key == KEY_ESCAPE && title_frame == 0 && main_menu_state == 0 && pending_confirmation == 0 &&
         !score_card_open && !leader_board_open && !pick_up_open && !goto_open;
}

void apply_mouse_motion(MouseState& m, int x, int y, int width, int height, bool editor_bar_shown,
                        bool play_bar_shown) {
  const int previous_x = m.mouse_x, previous_y = m.mouse_y;
  m.raw_mouse_x = m.mouse_x = x;
  m.raw_mouse_y = m.mouse_y = y;
  if (over_bar_titles(x, y, editor_bar_shown, play_bar_shown)) {
    // Aiming and panning must not follow the pointer into the menus.
    m.mouse_x = previous_x;
    m.mouse_y = previous_y;
    m.menu_bar_hover = true;
    return;
  }
  m.menu_bar_hover = false;
  centre_when_outside(m, width, height);
}

ButtonRoute route_mouse_button(MouseState& m, int button, int state, int x, int y, int title_frame) {
  // Only the left and right buttons count; the wheel (3 and 4) and the middle one do not.
  bool* held = button == MOUSE_LEFT ? &m.left_button_held : (button == MOUSE_RIGHT ? &m.right_button_held : nullptr);
  if (held) {
    if (state == MOUSE_PRESSED) {
      *held = true;
      m.raw_mouse_x = m.mouse_x = x;
      m.raw_mouse_y = m.mouse_y = y;
    } else {
      *held = false;
    }
  }
  if (title_frame > 0)
    return button == MOUSE_LEFT && state == MOUSE_PRESSED ? ButtonRoute::TitleSkip : ButtonRoute::TitleDrop;
  if (m.left_button_held && m.right_button_held) {
    m.raw_mouse_x = m.mouse_x = x;
    m.raw_mouse_y = m.mouse_y = y;
    return ButtonRoute::Drag;
  }
  return ButtonRoute::Pui;
}

ClickAction mouse_button_decision(MouseState& m, const ClickScene& s, int button, int state, int x, int y) {
  if (s.menu_click_guard) return ClickAction::ClearMenuGuard;
  // While a confirmation is open only its buttons (PUI) may act.
  if (s.pending_confirmation > 0) return ClickAction::None;
  if ((s.editor_bar_shown && s.editor_bar_hit) || (s.play_bar_shown && s.play_bar_hit)) return ClickAction::None;
  if (on_widget_zone(m, s)) return ClickAction::None;
  // A click that a widget or an open dialog took is not also a shot or an edit.
  if (s.pui_took_event) return ClickAction::None;

  m.mouse_x = x;
  m.mouse_y = y;
  const int H = s.height;
  if (within(m.mouse_x, 10, 120) && within(m.mouse_y, H - 40, H - 10)) return ClickAction::None;  // "Hide Menu"
  centre_when_outside(m, s.width, s.height);

  if (state != MOUSE_PRESSED) return ClickAction::None;
  if (s.camera_mode == 0 && s.cursor_off_grid == 0) {
    if (button == MOUSE_LEFT) return ClickAction::EditorLeft;
    if (button == MOUSE_RIGHT) return ClickAction::EditorRight;
  }
  if (s.camera_mode == 1 && s.shot_state != 2) {
    // Once the shot is under way a second click changes nothing.
    if (button == MOUSE_LEFT) return ClickAction::TakeShot;
    if (button == MOUSE_RIGHT) return ClickAction::TogglePuttMode;
  }
  return ClickAction::None;
}

ReshapeSize reshape_size(int width, int height, int full_screen) {
  if (full_screen != 0) return {width, height, false};
  int w = width < 600 ? 600 : (width > 1600 ? 1600 : width);
  int h = height < 450 ? 450 : (height > 1200 ? 1200 : height);
  return {w, h, w != width || h != height};
}

void centred_dialog_position(int window_width, int window_height, int dialog_width, int dialog_height, int* x,
                             int* y) {
  *x = window_width / 2 - dialog_width / 2;
  *y = window_height / 2 - dialog_height / 2;
}
