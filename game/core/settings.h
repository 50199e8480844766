// The player's settings, kept in Config.glf: window, sound, colour scheme, cursor, tile set.
#pragma once

#include <string>

constexpr int PATH_SIZE = 260;
constexpr int SETTING_TEXT_SIZE = 25;  // 24 characters and the terminator

// The rooms server behind "main Zembrook server". Not a Config.glf field: two games on one
// machine play with only ZembrookRooms started there; other servers are typed in.
inline constexpr const char* default_server_host = "localhost";

// Lives for the whole run: defaults, then Config.glf at start-up, then the option
// dialogs; written back only by the exit handler. (The tile set is hole_grid.tile_scheme.)
struct Settings {
  int full_screen = 0;
  int sound_on = 1;
  int window_width = 600;
  int window_height = 450;
  // The size Config.glf names. In full screen window_width and window_height follow the
  // screen as it really is, while this stays the screen mode to ask for next time.
  int configured_width = 600, configured_height = 450;
  char colour_red[SETTING_TEXT_SIZE] = "0.7";
  char colour_green[SETTING_TEXT_SIZE] = "0.7";
  char colour_blue[SETTING_TEXT_SIZE] = "0.7";
  char colour_alpha[SETTING_TEXT_SIZE] = "1.0";
  char cursor_name[SETTING_TEXT_SIZE] = "Pink";
  std::string launch_directory;  // any length: it comes from the system, not from a file

  // Colour dialog: a previewed change and what Cancel restores.
  int colour_preview_active = 0;
  char saved_red[SETTING_TEXT_SIZE] = "", saved_green[SETTING_TEXT_SIZE] = "";
  char saved_blue[SETTING_TEXT_SIZE] = "", saved_alpha[SETTING_TEXT_SIZE] = "";
  int tile_dialog_open = 0, colour_dialog_open = 0, cursor_dialog_open = 0;
};

extern Settings settings;

// Sets the defaults of a fresh start (the tile set included).
void set_default_settings();
// launch_directory := the current directory, at start-up.
void remember_launch_directory();
// `relative` inside the start folder ("Config.glf", "cursors/pink.ani"); relative to the
// current folder while the start folder is unknown.
std::string launch_path(const std::string& relative);
// Reads the ten fields; a missing file or one with fewer than ten '*' is made anew, empty,
// and the defaults stay. Each field is checked on its own: an over-long one, a mode other
// than w/f, a sound other than s/n, a size outside the window limits, a colour outside
// 0..1, an alpha too low to see, an unknown cursor or tile set keeps its default.
void read_config_file(const char* path = "Config.glf");
// Replaces the file whole; false (and the old file kept) when it cannot be written.
bool write_config_file(const char* path = "Config.glf");
