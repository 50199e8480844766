// The GLUT input and window callbacks, and the mouse state they keep.
#pragma once

// Lives for the whole run.
struct MouseState {
  int mouse_x = 319, mouse_y = 239;  // window pixels from the top-left, as the game uses them
  int raw_mouse_x = 0, raw_mouse_y = 0;  // as GLUT reported them
  bool left_button_held = false, right_button_held = false;
  bool menu_bar_hover = false;
  bool drag_latched = false;
  int drag_last_x = 0, drag_last_y = 0;
};

extern MouseState mouse;
// The local player has clicked to take the shot; shared with the network side.
extern bool shot_clicked;

void handle_keyboard(unsigned char key, int x, int y);
void handle_special_key(int key, int x, int y);
void handle_mouse_motion(int x, int y);
void handle_mouse_button(int button, int state, int x, int y);
void handle_reshape(int width, int height);
void accumulate_mouse_delta(int x, int y);
