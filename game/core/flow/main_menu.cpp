// The main menu's state machine and its three dialogs, and the choice of the course file.
#include "core/flow/main_menu.h"

#include <GL/glut.h>
#include <plib/pu.h>
#include <plib/puAux.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/hole/course_table.h"
#include "core/flow/dialog_text_colour.h"
#include "core/frame_loop.h"
#include "core/flow/game_flow.h"
#include "core/flow/main_menu_rules.h"
#include "core/options/options_menus.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "online/net_state.h"
#include "online/online_dialogs.h"
#include "platform/file_dialog.h"
#include "platform/paths.h"
#include "scene/editor_state.h"

// These dialogs are created by the menu steps and deleted by the button callbacks through
// delete_dialog.
puDialogBox* what_to_do_dialog = nullptr;
puDialogBox* players_dialog = nullptr;
// These pointers are set in build_players_dialog and nulled with the dialog in
// forget_players_dialog, so the per-frame steps never reach them afterwards.
puInput* name_inputs[4] = {};
puaSelectBox* colour_boxes[4] = {};
// An entry changes only when its box shows a valid item. Before that it stays empty, and
// ball_colour_number gives 0, which leaves the player's colour as it was.
char colour_choices[4][COLOUR_CHOICE_SIZE] = {};
puDialogBox* where_to_play_dialog = nullptr;
// This flag keeps show_where_to_play from rebuilding its dialog on every frame while the state
// stays 6; both buttons clear it.
bool where_dialog_shown = false;

namespace {

const char* const NAME_LABELS[4] = {"Name Player One", "Name Player Two", "Name Player Three", "Name Player Four"};
const char* const COLOUR_LABELS[4] = {"Ball Color Player One", "Ball Color Player Two", "Ball Color Player Three",
                                      "Ball Color Player Four"};
// The name lines run top to bottom, 70 pixels apart.
const int PLAYER_LINE_Y[4] = {300, 230, 160, 90};

// The pointer is taken by reference, so the caller's global becomes null and is never deleted
// twice.
void delete_dialog(puDialogBox*& dialog) {
  if (dialog) puDeleteObject(dialog);
  dialog = nullptr;
}

void add_text(int x, int y, const char* label) {
  puText* text = new puText(x, y);
  text->setLabel(label);
  dialog_text_colour_rule(text);
}

void add_button(int x0, int y0, int x1, int y1, const char* legend, puCallback callback) {
  puOneShot* button = new puOneShot(x0, y0, x1, y1);
  button->setLegend(legend);
  button->setCallback(callback);
}

// close() ends the group of widgets created since the dialog, and reveal() shows it.
void finish_dialog(puDialogBox* dialog) {
  dialog->close();
  dialog->reveal();
}

void hide_if_shown(puObject* widget) {
  if (widget && widget->isVisible()) widget->hide();
}

void set_view_buttons(bool shown) {
  puButton* buttons[] = {widgets.zoom_in_button, widgets.zoom_out_button, widgets.rotate_left_button,
                         widgets.rotate_right_button};
  for (puButton* button : buttons) {
    if (!button) continue;
    if (shown)
      button->reveal();
    else
      button->hide();
  }
}

void reveal(puObject* widget) {
  if (widget) widget->reveal();
}

void empty_player_names() {
  SessionLock lock;
  for (auto& name : score_board.player_names) name[0] = '\0';
}

// State 1: everything of the game goes away and the first question appears.
void begin_main_menu() {
  // The dialog is centred from the current window size, which is read on each entry.
  const int W = settings.window_width, H = settings.window_height;
  hide_if_shown(widgets.editor_menu_bar);
  hide_if_shown(widgets.hide_menu_button);
  hide_if_shown(widgets.tool_indicator);
  if (widgets.putt_button && widgets.putt_button->isVisible()) {
    widgets.putt_button->hide();
    shot.putt_pressed = 1;  // keeps it hidden
  }
  hide_if_shown(widgets.play_menu_bar);
  hide_if_shown(widgets.status_frame);
  set_view_buttons(false);

  // Any earlier copy is deleted first, so coming back to state 1 never stacks two dialogs.
  delete_dialog(what_to_do_dialog);
  what_to_do_dialog = new puDialogBox(W / 2 - 175, H / 2 - 75);
  new puFrame(0, 0, 350, 150);
  add_text(45, 110, "What would you like to do?");
  add_button(15, 40, 165, 70, "Play Course", choose_play_course);
  add_button(185, 40, 335, 70, "Start Hole Editor", choose_hole_editor);
  finish_dialog(what_to_do_dialog);
  // No step handles state 2. The menu waits there until choose_play_course moves it to 4 or
  // choose_hole_editor moves it to 3.
  game_flow.main_menu_state = 2;
}

// State 3: the hole editor's widgets.
void prepare_editor() {
  reveal(widgets.editor_menu_bar);
  reveal(widgets.hide_menu_button);
  // The indicator is shown only when a tool is set; restart_game and begin_loaded_course set -1.
  if (editor.tool != -1) reveal(widgets.tool_indicator);
  set_view_buttons(true);
  // State 0 means the menu is idle and the editor takes over.
  game_flow.main_menu_state = 0;
}

// State 4: four name lines and four ball colours.
void build_players_dialog() {
  const int W = settings.window_width, H = settings.window_height;
  delete_dialog(players_dialog);
  players_dialog = new puDialogBox(W / 2 - 250, H / 2 - 175);
  new puFrame(0, 0, 500, 350);
  for (int i = 0; i < 4; ++i) {
    const int y = PLAYER_LINE_Y[i];
    name_inputs[i] = new puInput(10, y, 200, y + 30);
    // The input line accepts only PLAYER_NAME_CHARACTERS.
    name_inputs[i]->setValidData(PLAYER_NAME_CHARACTERS);
    add_text(20, y + 27, NAME_LABELS[i]);
    colour_boxes[i] = new puaSelectBox(275, y, 465, y + 30, ball_colour_list);
    add_text(260, y + 27, COLOUR_LABELS[i]);
  }
  name_inputs[0]->acceptInput();
  add_button(90, 30, 240, 60, "Ready To Play", confirm_players);
  add_button(260, 30, 410, 60, "Cancel", cancel_players);
  finish_dialog(players_dialog);
  // From state 5 on, copy_player_lines runs on every frame until a button is pressed.
  game_flow.main_menu_state = 5;
}

// Typing goes to one line only: a click into lines 2 to 4 takes it from line 1.
void apply_focus_rule() {
  if (!name_inputs[0]) return;
  for (int i = 1; i < 4; ++i)
    if (name_inputs[i] && name_inputs[i]->isAcceptingInput()) name_inputs[0]->rejectInput();
}

// State 5: the lines' texts, cut to 13 characters, become the players' names and colours.
void copy_player_lines() {
  for (int i = 0; i < 4; ++i) {
    if (!name_inputs[i]) continue;
    char text[PLAYER_NAME_SIZE];
    const char* typed = name_inputs[i]->getStringValue();
    // Up to 14 characters are copied, one more than is kept, so cut_player_name can tell an
    // over-long name. For example, "Bartholomew Jones" is copied as "Bartholomew Jo" and cut to
    // "Bartholomew J".
    std::snprintf(text, sizeof text, "%.*s", MAX_NAME_LENGTH + 1, typed ? typed : "");
    // Writing the cut text back to the input shows the cut on screen, so the line holds no more
    // than 13 characters on the next frame.
    if (cut_player_name(text)) name_inputs[i]->setValue(text);
    {
      SessionLock lock;
      std::snprintf(score_board.player_names[i], PLAYER_NAME_SIZE, "%s", text);
    }
    if (colour_boxes[i]) {
      // The index is checked against the list. No selection, or an index outside it, keeps the
      // previous choice.
      int item = colour_boxes[i]->getCurrentItem();
      if (item >= 0 && item < BALL_COLOUR_COUNT && ball_colour_list[item][0] != '\0')
        std::snprintf(colour_choices[i], COLOUR_CHOICE_SIZE, "%s", ball_colour_list[item]);
    }
  }
}

void forget_players_dialog() {
  delete_dialog(players_dialog);
  // The inputs and boxes are nulled with the dialog so that no stale pointer is read by the
  // per-frame steps.
  for (auto& input : name_inputs) input = nullptr;
  for (auto& box : colour_boxes) box = nullptr;
}

// State 6: local or online.
void show_where_to_play() {
  if (where_dialog_shown) return;
  where_dialog_shown = true;
  const int W = settings.window_width, H = settings.window_height;
  delete_dialog(where_to_play_dialog);
  where_to_play_dialog = new puDialogBox(W / 2 - 175, H / 2 - 75);
  new puFrame(0, 0, 350, 150);
  add_text(30, 110, "Where would you like to play?");
  add_button(30, 10, 150, 50, "Play Online", choose_play_online);
  add_button(200, 10, 320, 50, "Play Locally", choose_play_locally);
  finish_dialog(where_to_play_dialog);
}

// State 7: the named players in order, then (locally) the course.
void gather_players_and_course() {
  // The names are copied under the lock, put in order outside it, and written back under a second
  // lock.
  PlayerLines lines;
  {
    SessionLock lock;
    for (int i = 0; i < 4; ++i) {
      std::snprintf(lines.names[i], sizeof lines.names[i], "%.*s", PLAYER_NAME_SIZE - 1, score_board.player_names[i]);
      lines.colours[i] = score_board.ball_colours[i];
    }
  }
  int count = gather_named_players(lines);
  // When nobody is named, the menu goes back to its first question.
  if (count == 0) {
    game_flow.main_menu_state = 1;
    empty_player_names();
    return;
  }
  {
    SessionLock lock;
    // Lines past the named players are emptied too, so no stale name lingers there.
    for (int i = 0; i < 4; ++i) {
      std::snprintf(score_board.player_names[i], PLAYER_NAME_SIZE, "%s", lines.names[i]);
      score_board.ball_colours[i] = lines.colours[i];
    }
    score_board.player_count = count;
  }
  // An online game chooses no course here. Locally, a cancelled or failed choice (1) undoes the
  // player count and the names.
  if (!net_link.online_chosen && choose_course_file() == 1) {
    {
      SessionLock lock;
      score_board.player_count = 0;
    }
    game_flow.main_menu_state = 1;
    empty_player_names();
    return;
  }
  game_flow.main_menu_state = 8;
}

// State 8: the course begins; the frame loads hole 1 on the next frame.
void start_course() {
  // The leader board read here is the one for the hole count of the course just loaded.
  read_leader_board();
  reset_course_banners();
  reveal(widgets.hide_menu_button);
  reveal(widgets.play_menu_bar);
  reveal(widgets.status_frame);
  set_view_buttons(true);
  game_flow.main_menu_state = 0;
  score_board.current_hole = 1;
  game_flow.next_hole_counter = 1;
  if (net_link.online_chosen) {
    set_online_item_text("End Online Game...");
    show_server_choice();
  }
}

// Makes sure a "courses" folder exists beside the game; returns its name as found on disk.
std::string courses_folder() {
  // Without a current directory the relative name is used as it is.
  if (current_directory().empty()) return "courses";
  std::string folder = resolve_path("courses");
  struct stat st;
  // An existing folder is returned by its resolved name. Otherwise a relative "courses" is created
  // and named, and the result of mkdir is not checked.
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
  ::mkdir("courses", 0755);
  return "courses";
}

}  // namespace

void step_main_menu() {
  // One call may pass through several states, in this order.
  if (game_flow.main_menu_state == 1) begin_main_menu();
  if (game_flow.main_menu_state == 3) prepare_editor();
  if (game_flow.main_menu_state == 4) build_players_dialog();
  // The focus rule runs on every frame while the players dialog exists, whatever the state.
  if (players_dialog) apply_focus_rule();
  if (game_flow.main_menu_state == 5) copy_player_lines();
  if (game_flow.main_menu_state == 7) gather_players_and_course();
  if (game_flow.main_menu_state == 6) show_where_to_play();
  if (game_flow.main_menu_state == 8) start_course();
}

void choose_play_course(puObject*) {
  delete_dialog(what_to_do_dialog);
  game_flow.main_menu_state = 4;
  game_flow.editor_chosen = false;
  // The text is padded with blanks.
  set_online_item_text("Online Game...      ");
}

void choose_hole_editor(puObject*) {
  delete_dialog(what_to_do_dialog);
  game_flow.main_menu_state = 3;
  game_flow.editor_chosen = true;
  set_online_item_text("--------");
}

void confirm_players(puObject*) {
  // A name typed since the last frame still counts.
  copy_player_lines();
  // After the lines are copied, the dialog and its widget pointers are dropped.
  forget_players_dialog();
  game_flow.main_menu_state = 6;
  trim_player_names();
  int colours[4];
  // A colour number of 0 means no valid choice, and the tests below then leave that player's
  // colour unchanged.
  for (int i = 0; i < 4; ++i) colours[i] = ball_colour_number(colour_choices[i]);
  {
    // Players 1 and 2 travel to the online opponent.
    SessionLock lock;
    for (int i = 0; i < 2; ++i)
      if (colours[i]) score_board.ball_colours[i] = colours[i];
  }
  for (int i = 2; i < 4; ++i)
    if (colours[i]) score_board.ball_colours[i] = colours[i];
}

void cancel_players(puObject*) {
  forget_players_dialog();
  empty_player_names();
  game_flow.main_menu_state = 1;
}

void choose_play_online(puObject*) {
  // The flag is cleared so that a later pass through state 6 builds the dialog again.
  game_flow.main_menu_state = 7;
  where_dialog_shown = false;
  net_link.online_chosen = 1;
  net_link.waiting_for_opponent = 1;
  delete_dialog(where_to_play_dialog);
}

void choose_play_locally(puObject*) {
  where_dialog_shown = false;
  net_link.online_chosen = 0;
  delete_dialog(where_to_play_dialog);
  game_flow.main_menu_state = 7;
}

void trim_player_names() {
  for (auto& name : score_board.player_names) {
    SessionLock lock;
    // The last byte is forced to a terminator before trimming, so strlen stays inside the buffer.
    // The lock is taken once for each name.
    name[PLAYER_NAME_SIZE - 1] = '\0';
    trim_blanks(name);
  }
}

int choose_course_file() {
  char chosen[PATH_SIZE] = "";
  std::string folder = courses_folder();
  // A cancelled file dialog returns 1, and the loaded course is left untouched.
  if (!choose_open_file("Load Course File", folder.c_str(), COURSE_FILE_FILTER, chosen, sizeof chosen)) return 1;
  // The extractor expects an empty table: the files of a course still loaded go first.
  if (course_table.course_hole_count > 0) {
    delete_course_files(0);
    course_table.course_hole_count = 0;
  }
  if (!load_course_archive(chosen)) {
    // Back to the main menu instead of starting a course without holes.
    report_unloadable_course();
    return 1;
  }
  {
    SessionLock lock;
    // The path is recorded only after the course has loaded.
    std::snprintf(current_file_path, PATH_SIZE, "%s", chosen);
  }
  current_file_title(0);
  return 0;
}
