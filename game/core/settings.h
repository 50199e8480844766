// The player's settings, kept in Config.glf: window, sound, colour scheme, cursor, tile set.
#pragma once

constexpr int PATH_SIZE = 260;
constexpr int SETTING_TEXT_SIZE = 25;  // 24 characters and the terminator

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
  char launch_directory[PATH_SIZE] = "";

  // Colour dialog: a previewed change and what Cancel restores.
  int colour_preview_active = 0;
  char saved_red[SETTING_TEXT_SIZE] = "", saved_green[SETTING_TEXT_SIZE] = "";
  char saved_blue[SETTING_TEXT_SIZE] = "", saved_alpha[SETTING_TEXT_SIZE] = "";
  int tile_dialog_open = 0, colour_dialog_open = 0, cursor_dialog_open = 0;
};

extern Settings settings;

// Sets the defaults of a fresh start (the tile set included).
void set_default_settings();
// Reads the ten fields; a missing file or one with fewer than ten '*' is made anew, empty,
// and the defaults stay. Over-long fields are cut to their buffers.
void read_config_file(const char* path = "Config.glf");
// Returns false when the file cannot be written.
bool write_config_file(const char* path = "Config.glf");
