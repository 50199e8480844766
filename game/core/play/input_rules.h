// Pure rules of the keyboard, mouse and window callbacks: what an event means for the game,
// decided from plain values so that the GLUT and PUI glue stays thin.
#pragma once

#include "core/play/input.h"

// GLUT's numbering: buttons 0 left, 1 middle, 2 right (3 and 4 are the wheel); state 0
// pressed, 1 released.
constexpr int MOUSE_LEFT = 0;
constexpr int MOUSE_RIGHT = 2;
constexpr int MOUSE_PRESSED = 0;
constexpr int MOUSE_RELEASED = 1;
constexpr int KEY_ESCAPE = 27;

// Menu bar title zones (x from 0 to this, y from 0 to 26 from the top).
constexpr int EDITOR_BAR_TITLES_WIDTH = 141;
constexpr int PLAY_BAR_TITLES_WIDTH = 219;
constexpr int MENU_BAR_TITLES_HEIGHT = 26;

// Whether Esc asks to exit: no title, no main-menu step, no pending confirmation and none
// of the score card, leader board, pick-up and Go To Hole dialogs open.
bool escape_asks_to_exit(int key, int title_frame, int main_menu_state, int pending_confirmation,
                         int score_card_open, int leader_board_open, int pick_up_open, int goto_open);

// A motion event outside the title sequence: updates the positions, freezes the game's
// position over a shown menu bar's titles and centres it when outside the window.
void apply_mouse_motion(MouseState& m, int x, int y, int width, int height, bool editor_bar_shown,
                        bool play_bar_shown);

// Where a button event goes before PUI sees it.
enum class ButtonRoute {
  Pui,        // on to PUI and then the game's rules
  TitleSkip,  // a left press during the title sequence: skip ahead
  TitleDrop,  // anything else during the title sequence
  Drag,       // both buttons held: the view turns
};

// Button bookkeeping, the title sequence and the drag rule (these run before PUI).
ButtonRoute route_mouse_button(MouseState& m, int button, int state, int x, int y, int title_frame);

// What the glue knows after PUI has seen the event.
struct ClickScene {
  int width = 600, height = 450;
  bool menu_click_guard = false;
  int pending_confirmation = 0;
  bool editor_bar_shown = false, play_bar_shown = false;
  bool editor_bar_hit = false, play_bar_hit = false;  // the shown bars' own hit tests
  bool pui_took_event = false;  // PUI gave the event to a widget or an open dialog
  bool putt_shown = false;
  int putt_x = 0, putt_y = 0;   // PUI positions (lower-left corner, y from the bottom)
  int view_x[4] = {}, view_y[4] = {};  // zoom in, zoom out, rotate left, rotate right
  bool score_card_open = false;
  int score_card_x = 0, score_card_y = 0;
  int camera_mode = 0, shot_state = 0, cursor_off_grid = 1;
};

enum class ClickAction {
  None,
  ClearMenuGuard,  // a menu item was just chosen: only clear its guard
  EditorLeft,      // the hole editor applies a left click next frame
  EditorRight,
  TakeShot,
  TogglePuttMode,
};

// The rules after PUI: menu guard, pending confirmation, menu bars, widget zones, the Hide
// Menu button, then the editor click or the shot. Updates the game's mouse position.
ClickAction mouse_button_decision(MouseState& m, const ClickScene& s, int button, int state, int x, int y);

// Window size after a reshape: clamped to [600, 1600] x [450, 1200] in a window, GLUT's size
// in full screen; resize_window is true only when the window must change size.
struct ReshapeSize {
  int width, height;
  bool resize_window;
};
ReshapeSize reshape_size(int width, int height, int full_screen);

// Lower-left corner that centres a dialog of the given size in the window.
void centred_dialog_position(int window_width, int window_height, int dialog_width, int dialog_height, int* x,
                             int* y);
