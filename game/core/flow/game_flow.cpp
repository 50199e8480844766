// Game flow: the game's state record and its one confirmation dialog (Yes/No or OK).
#include "core/flow/game_flow.h"

#include <GL/glut.h>
#include <plib/pu.h>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "core/hole/course_table.h"
#include "core/flow/dialog_text_colour.h"
#include "core/frame_loop.h"
#include "core/physics/hole_geometry.h"
#include "core/hole/hole_model.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "core/sound/sound.h"
#include "online/net_state.h"
#include "online/session_control.h"
#include "scene/editor_state.h"

// The one state record for the whole run; confirm_yes reads pending_confirmation from it to learn
// which action the open dialog asks about.
GameFlow game_flow;

namespace {

// At most one confirmation dialog exists at a time, because show_confirm_dialog deletes any
// earlier one before building a new one.
puDialogBox* confirm_dialog = nullptr;
// PUI keeps a pointer to a label, so the message lives here while the dialog is open.
char confirm_message[PATH_SIZE + 64] = "";

// The pointer is set to null after the delete, so a second call finds nothing and does nothing.
void close_confirm_dialog() {
  if (confirm_dialog) puDeleteObject(confirm_dialog);
  confirm_dialog = nullptr;
}

void clear_current_file() {
  {
    // The path is emptied under SessionLock, like the other session-shared fields in these files;
    // the window title is set after the lock is released.
    SessionLock lock;
    current_file_path[0] = '\0';
  }
  glutSetWindowTitle("No File Loaded.");
}

// This is what a Yes does when pending_confirmation is 1: the hole is cleared and no ball is
// ready.
void start_new_hole() {
  clear_current_file();
  clear_hole();
  shot.ball_ready = 0;
  editor.menu_click_guard = 1;
}

}  // namespace

void restart_game() {
  {
    SessionLock lock;
    net_link.start_request = 0;
    game_flow.goto_state = 0;
    shot.shot_state = 0;
    shot.camera_mode = 0;
    clear_shot_state();
    score_board.player_count = 0;
    for (auto& name : score_board.player_names) name[0] = '\0';
  }
  editor.tool = -1;
  game_flow.main_menu_state = 1;
  reset_course_banners();
  if (settings.sound_on) {
    close_sound_device();
    stop_music();
  }
  // The course files and the hole go first, so the geometry is rebuilt from an empty hole.
  delete_course_files(0);
  clear_hole();
  build_hole_geometry();
  course_table.course_hole_count = 0;
  score_board.current_hole = 1;
  score_board.current_player = 1;
  hole_grid.tee_state = 1;
  reset_balls();
  for (auto& row : score_board.strokes)
    for (int& n : row) n = 0;
  shot.putt_pressed = 0;
  if (widgets.putt_button) widgets.putt_button->reveal();
  if (settings.sound_on) game_flow.sounds_pending = 1;
  clear_current_file();
}

void show_confirm_dialog(const char* message, int ok_only) {
  close_confirm_dialog();
  // The message is copied into confirm_message, so the caller's string need not outlive the call.
  // A null message shows an empty label, and a longer message is cut to the buffer.
  std::snprintf(confirm_message, sizeof confirm_message, "%s", message ? message : "");
  // The 500 by 150 box is centred: in a 1024 by 768 window its corner is at (262, 309).
  confirm_dialog = new puDialogBox(settings.window_width / 2 - 250, settings.window_height / 2 - 75);
  new puFrame(0, 0, 500, 150);
  puText* text = new puText(47, 100);
  text->setLabel(confirm_message);
  dialog_text_colour_rule(text);
  struct Button {
    int x0, x1;
    const char* legend;
    puCallback callback;
  };
  const Button ok[] = {{220, 280, "OK", confirm_no}};
  const Button yes_no[] = {{150, 230, "Yes", confirm_yes}, {270, 350, "No", confirm_no}};
  // When ok_only is set, one OK button calls confirm_no, so OK only closes the dialog. Otherwise
  // the dialog gets Yes and No.
  for (const Button& b : ok_only ? std::span<const Button>(ok) : std::span<const Button>(yes_no)) {
    puOneShot* button = new puOneShot(b.x0, 10, b.x1, 30);
    button->setLegend(b.legend);
    button->setCallback(b.callback);
  }
  // close() ends the dialog's group, so widgets created later do not join it.
  confirm_dialog->close();
  confirm_dialog->reveal();
}

// Case 3 never returns. The other cases share the cleanup after the switch, and 0 or an unknown
// value only closes the dialog.
void confirm_yes(puObject*) {
  switch (game_flow.pending_confirmation) {
    case 1:
      start_new_hole();
      break;
    case 2:
      restart_game();
      break;
    case 3:
      editor.menu_click_guard = 1;
      game_flow.pending_confirmation = 0;
      close_confirm_dialog();
      // An online session says goodbye and its thread ends before anything is torn down.
      end_network_session_at_exit();
      std::exit(0);
    default:
      break;
  }
  close_confirm_dialog();
  game_flow.pending_confirmation = 0;
}

void confirm_no(puObject*) {
  close_confirm_dialog();
  game_flow.pending_confirmation = 0;
}

void confirm_exit(puObject*) {
  // Exit is refused during an online game, and no dialog appears.
  if (net_link.online_game) return;
  game_flow.pending_confirmation = 3;
  show_confirm_dialog("Do you really wish to exit the game?", 0);
}
