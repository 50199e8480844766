// The game's start-up objects and its one frame loop: widgets, fonts, tables and pacing state.
#pragma once

class puButton;
class puFrame;
class puMenuBar;
class fntTexFont;

// Created once by main, live for the whole run, moved by handle_reshape.
struct StartupWidgets {
  puButton* hide_menu_button = nullptr;
  puFrame* tool_indicator = nullptr;
  puFrame* status_frame = nullptr;
  puButton* putt_button = nullptr;
  puButton* zoom_in_button = nullptr;
  puButton* zoom_out_button = nullptr;
  puButton* rotate_left_button = nullptr;
  puButton* rotate_right_button = nullptr;
  puMenuBar* editor_menu_bar = nullptr;
  puMenuBar* play_menu_bar = nullptr;
};

// Loaded at start-up and again by reload_fonts_and_textures; live for the whole run.
struct GameFonts {
  fntTexFont* legend_font = nullptr;
  fntTexFont* label_font = nullptr;
  fntTexFont* message_font = nullptr;
};

// Filled once by main; read by the ball sphere.
struct TrigTables {
  double sine_table[360];
  double cosine_table[360];
};

extern StartupWidgets widgets;
extern GameFonts fonts;
extern TrigTables trig_tables;
extern char winner_text[64];

void display_frame();
// Keeps the frames coming while GLUT runs none (the window covered or iconified); once,
// before the main loop.
void start_frame_watch();
void reload_fonts_and_textures();
// After the tile set changed (a hole file or the tile-set dialog): the sounds of the old set
// are closed, then fonts, textures and (on a later frame) sounds are loaded again.
void change_to_new_tile_scheme();
// Steps of start-up that tests repeat without entering the main loop.
void fill_trig_tables();
void load_fonts();
void load_all_textures(bool with_title_pictures);
void create_startup_widgets();
// Every start-up step that needs the window (callbacks, PUI, fonts, widgets, menu bars,
// textures, physics world); shared by main and the in-process tests.
void start_game_in_window();
