// Menu items that start things: Restart, Load Course, the help page and the course editor.
#include <plib/pu.h>

#include <cstring>
#include <string>

#include "core/hole/course_table.h"
#include "core/frame_loop.h"
#include "core/flow/game_flow.h"
#include "core/hole/hole_model.h"
#include "core/options/options_menus.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/play/shot_control.h"
#include "online/net_state.h"
#include "platform/detached_process.h"
#include "platform/paths.h"
#include "scene/editor_state.h"

namespace {

void clear_all_strokes() {
  for (auto& row : score_board.strokes)
    for (int& n : row) n = 0;
}

}  // namespace

void begin_loaded_course() {
  read_leader_board();
  reset_course_banners();
  score_board.current_hole = 1;
  game_flow.next_hole_counter = 1;
  game_flow.goto_state = 0;
  editor.tool = -1;
  clear_all_strokes();
  shot.shot_state = 0;
  shot.camera_mode = 0;
  clear_shot_state();
  hole_grid.tee_state = 1;
  reset_balls();
}

void confirm_restart(puObject*) {
  // During online play the item reads "-------" and restarts nothing.
  if (std::strcmp(restart_item_label(), "Restart") != 0) return;
  game_flow.pending_confirmation = 2;
  show_confirm_dialog("Do you really want to restart the game?", 0);
}

void load_course_menu(puObject*) {
  if (net_link.online_game) {
    // The next frame offers the course choice again and sends the new course.
    SessionLock lock;
    peer_traffic.online_course_started = 0;
    peer_traffic.online_start_role = 1;
    return;
  }
  if (score_board.player_count > 0) {
    int chosen = choose_and_load_course();
    if (chosen == 1) return;
    // The old course is gone and the new one has no hole: start over from the main menu.
    if (chosen != 0) {
      restart_game();
      return;
    }
    begin_loaded_course();
    shot.putt_pressed = 0;
    if (widgets.putt_button) widgets.putt_button->reveal();
    return;
  }
  {
    SessionLock lock;
    score_board.player_count = 0;
    for (auto& name : score_board.player_names) name[0] = '\0';
  }
  game_flow.main_menu_state = 1;
  delete_course_files(0);
  clear_hole();
  course_table.course_hole_count = 0;
  clear_shot_state();
}

void open_help_file(puObject*) {
  std::string directory = current_directory();
  if (directory.empty()) return;
  std::string page = resolve_path(directory + "/docs/Zembrook.html");
  // A missing page or viewer is not reported.
  start_detached_process("xdg-open", true, page.c_str());
}

void start_designer(puObject*) {
  std::string directory = current_directory();
  if (directory.empty()) return;
  std::string program = directory + "/Plotwright";
  start_detached_process(program.c_str(), false, nullptr);
}
