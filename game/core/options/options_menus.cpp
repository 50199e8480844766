// The menu bars, the view buttons, the Config menu's options, the mouse cursor and the exit handler.
#include "core/options/options_menus.h"

#include <plib/pu.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/hole/course_table.h"
#include "core/frame_loop.h"
#include "core/flow/game_flow.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/frame_online_reads.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "core/sound/sound.h"
#include "online/net_state.h"
#include "online/session_control.h"
#include "platform/animated_cursor.h"
#include "scene/editor_state.h"
#include "scene/view_state.h"

// Ten bytes hold the nine characters of "Sound On " or "Sound Off" plus the terminator. The item
// shows the state a click switches to, and PUI reads this buffer each time it draws.
char sound_item_text[10] = "Sound On ";

namespace {

// One writable array serves as every list's separator, since PUI takes the item texts as char
// pointers.
char SEPARATOR[] = "---------";
// The trailing spaces size the array at 21 bytes, so set_online_item_text can write up to 20
// characters into it in place.
char online_item_text[] = "Online Game...      ";

// Every list ends with a null entry, as PUI expects.
char* editor_file_items[] = {(char*)"Exit", SEPARATOR, (char*)"Restart", SEPARATOR, (char*)"Save As",
                             (char*)"Save", SEPARATOR, (char*)"Open", (char*)"New", nullptr};
// Callbacks sit at the index of their item; separators have none.
puCallback editor_file_callbacks[] = {confirm_exit, nullptr, confirm_restart, nullptr, on_file_save_as,
                                      on_file_save, nullptr, on_file_open, on_file_new, nullptr};

// Each tool's callback is at the same index in edit_callbacks.
char* edit_items[] = {(char*)"NOTHING", (char*)"Place Ball", (char*)"Railings / Holes", (char*)"Bumpers",
                      (char*)"Sand", (char*)"Water", (char*)"Warp Zones", (char*)"Oscillating Blocks",
                      (char*)"Conveyor Belts", (char*)"Blocks", nullptr};
puCallback edit_callbacks[] = {on_tool_nothing, on_tool_place_ball, on_tool_railings,
                               on_tool_bumpers, on_tool_sand, on_tool_water,
                               on_tool_warp_zones, on_tool_oscillating_blocks, on_tool_conveyor_belts,
                               on_tool_blocks, nullptr};

char* designer_items[] = {(char*)"Plotwright", nullptr};
puCallback designer_callbacks[] = {start_designer, nullptr};

// A writable 8-byte buffer that the play bar's File list points to; set_restart_item_text rewrites
// it in place.
char restart_item_text[] = "Restart";
char* play_file_items[] = {(char*)"Exit", SEPARATOR, restart_item_text, SEPARATOR, (char*)"Load Course", nullptr};
puCallback play_file_callbacks[] = {confirm_exit, nullptr, confirm_restart, nullptr, load_course_menu, nullptr};

char* stats_items[] = {(char*)"Leader Board", (char*)"Score Card", nullptr};
puCallback stats_callbacks[] = {show_leader_board_dialog, show_score_card_dialog, nullptr};

char* special_items[] = {(char*)"Go To Hole", (char*)"Pick Up Ball", nullptr};
puCallback special_callbacks[] = {show_goto_hole_dialog, show_pick_up_dialog, nullptr};

// Shared by both bars, so a text changed in one shows in both.
char* config_items[] = {sound_item_text, (char*)"Mouse Cursor...", (char*)"Color Scheme...",
                        (char*)"Tile Scheme...", online_item_text, nullptr};
// Used by both bars' Config menus, so the sound and online items act the same in either.
puCallback config_callbacks[] = {toggle_sound, show_mouse_cursor_dialog, show_colour_scheme_dialog,
                                 show_tile_scheme_dialog, toggle_online_game, nullptr};

char* help_items[] = {(char*)"Help", nullptr};
puCallback help_callbacks[] = {open_help_file, nullptr};

// Both arrays are indexed by cursor number 0..5 in the same order, with "Bouncin" last. The
// dialog's cursor_items list it second, so a chosen name must go through cursor_number to find its
// file.
const char* const CURSOR_FILES[] = {"pink.ani", "metallic.ani", "marine.ani", "moon.ani", "cwazy.ani", "bouncin.ani"};
const char* const CURSOR_NAMES[] = {"Pink", "Metallic", "Marine", "Moon", "Cwazy", "Bouncin"};

}  // namespace

// Builds both bars with close() ending each bar's widget list. toggle_menu_bar decides which one
// is revealed.
void create_menu_bars() {
  widgets.editor_menu_bar = new puMenuBar();
  widgets.editor_menu_bar->add_submenu("File", editor_file_items, editor_file_callbacks);
  widgets.editor_menu_bar->add_submenu("Edit", edit_items, edit_callbacks);
  widgets.editor_menu_bar->add_submenu("Config", config_items, config_callbacks);
  widgets.editor_menu_bar->add_submenu("Help", help_items, help_callbacks);
  widgets.editor_menu_bar->add_submenu("Designer", designer_items, designer_callbacks);
  widgets.editor_menu_bar->close();

  widgets.play_menu_bar = new puMenuBar();
  widgets.play_menu_bar->add_submenu("File", play_file_items, play_file_callbacks);
  widgets.play_menu_bar->add_submenu("Stats", stats_items, stats_callbacks);
  widgets.play_menu_bar->add_submenu("Special", special_items, special_callbacks);
  widgets.play_menu_bar->add_submenu("Config", config_items, config_callbacks);
  widgets.play_menu_bar->add_submenu("Help", help_items, help_callbacks);
  widgets.play_menu_bar->close();
}

// The play bar is used when shared_player_count is nonzero, the editor bar otherwise. A nonzero
// button value reveals it. The guard is set in both cases.
void toggle_menu_bar(puObject* button) {
  puMenuBar* bar = shared_player_count() != 0 ? widgets.play_menu_bar : widgets.editor_menu_bar;
  if (button->getIntegerValue() != 0) {
    bar->reveal();
    button->setLegend("Hide Menu");
  } else {
    bar->hide();
    button->setLegend("Show Menu");
  }
  editor.menu_click_guard = 1;
}

// The zoom level runs from -3 to 3, each step scaling view_zoom by 1.2. Three steps out from level
// 0 reach -3 with the zoom divided by 1.728; further clicks change nothing. The button is reset to
// 0 either way.
void zoom_out(puObject* button) {
  if (view.zoom_level >= -2) {
    view.view_zoom /= 1.2f;
    --view.zoom_level;
  }
  button->setValue(0);
}

void zoom_in(puObject* button) {
  if (view.zoom_level < 3) {
    view.view_zoom *= 1.2f;
    ++view.zoom_level;
  }
  button->setValue(0);
}

// Steps the azimuth by 90 and wraps past 360 to 45: from 315 it goes to 405, then to 45. Right
// rotation wraps below 0 to 315, so starting on 45 the view keeps to 45, 135, 225 and 315.
void rotate_view_left(puObject* button) {
  view.view_azimuth += 90;
  if (view.view_azimuth > 360) view.view_azimuth = 45;
  button->setValue(0);
}

void rotate_view_right(puObject* button) {
  view.view_azimuth -= 90;
  if (view.view_azimuth < 0) view.view_azimuth = 315;
  button->setValue(0);
}

// Does nothing while camera_mode is nonzero. Turning sound off closes the device and stops the
// music at once. Turning it on only sets sounds_pending, so opening the sound is left to the code
// that reads that flag.
void toggle_sound(puObject*) {
  if (shot.camera_mode != 0) return;
  if (settings.sound_on == 1) {
    std::snprintf(sound_item_text, sizeof sound_item_text, "Sound On ");
    close_sound_device();
    stop_music();
    settings.sound_on = 0;
  } else {
    std::snprintf(sound_item_text, sizeof sound_item_text, "Sound Off");
    game_flow.sounds_pending = 1;
    settings.sound_on = 1;
  }
}

// strcasecmp makes "bouncin" give 5. Any unknown name gives 0, Pink. The name must not be null.
int cursor_number(const char* name) {
  for (int n = 0; n < 6; ++n)
    if (strcasecmp(name, CURSOR_NAMES[n]) == 0) return n;
  return 0;
}

// A number outside 0..5 falls back to 0. The file is looked up under cursors/ beside the launch
// path. The returned number is the one actually loaded.
int load_mouse_cursor(int n) {
  if (n < 0 || n > 5) n = 0;
  set_window_cursor_from_file(launch_path(std::string("cursors/") + CURSOR_FILES[n]).c_str());
  return n;
}

// In full screen, handle_reshape overwrote the window size with the screen's. The configured size
// is restored first, so Config.glf keeps the windowed size.
void save_at_exit() {
  restore_window_cursor();
  if (settings.full_screen != 0) {
    // The screen's real size was only borrowed for the layout.
    settings.window_width = settings.configured_width;
    settings.window_height = settings.configured_height;
  }
  write_config_file(launch_path("Config.glf").c_str());
  delete_course_files(1);
}

// The online session ends first, then the physics world is destroyed, and only then are the
// cursor, settings and course files handled.
void clean_up_at_exit() {
  // Any way out that did not end the online session yet ends it here, before the rest goes.
  end_network_session_at_exit();
  destroy_physics_world();
  save_at_exit();
}

// The two menu labels other code rewrites in place (PUI keeps pointers to the texts).
void set_online_item_text(const char* text) {
  // snprintf cuts longer texts to the buffer's 20 characters. A null pointer writes an empty item.
  std::snprintf(online_item_text, sizeof online_item_text, "%s", text ? text : "");
}

// Returns the buffer the menu draws from, not a copy.
const char* online_item_label() { return online_item_text; }

void set_restart_item_text(const char* text) {
  std::snprintf(restart_item_text, sizeof restart_item_text, "%s", text ? text : "");
}

const char* restart_item_label() { return restart_item_text; }
