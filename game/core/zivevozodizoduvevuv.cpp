// The game's main unit: start-up in its fixed order, the one frame loop, and the reload after
// a tile-set change. The library holds everything here but `main`; the program compiles this
// file a second time with ZEMBROOK_PROGRAM_MAIN for `main` alone, so tests can link the rest.
#include <GL/freeglut.h>
#include <plib/fnt.h>
#include <plib/pu.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/hole/course_table.h"
#include "core/frame_loop.h"
#include "core/frame_online_reads.h"
#include "core/frame_rules.h"
#include "core/frame_signature.h"
#include "core/redraw_rule.h"
#include "core/flow/game_flow.h"
#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/options/options_menus.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "core/sound/sound.h"
#include "online/message_window.h"
#include "online/net_state.h"
#include "online/session_control.h"
#include "platform/frame_timer.h"
#include "platform/animated_cursor.h"
#include "platform/paths.h"
#include "platform/renderer_probe.h"
#include "platform/window_part.h"
#include "scene/textures.h"
#include "scene/view_state.h"

#ifndef ZEMBROOK_PROGRAM_MAIN

StartupWidgets widgets;
GameFonts fonts;
TrigTables trig_tables;
char winner_text[64] = "";

namespace {

// PUI keeps a pointer to a legend, not a copy: the status line lives here.
char status_text[64] = "";

const char* const FONT_FILES[] = {"fonts/helvetica_bold.txf", "fonts/cupid.txf", "fonts/default.txf"};

// A missing font file leaves that font empty; the game starts all the same.
void load_font(fntTexFont* font, const char* file) {
  std::string path = resolve_path(file);
  if (FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
    font->load(path.c_str(), GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR);
  }
}

GLuint load_picture(const char* pattern, bool alpha) {
  char path[100];
  std::snprintf(path, sizeof path, pattern, hole_grid.tile_scheme);
  return load_texture(resolve_path(path).c_str(), alpha, GL_LINEAR, GL_LINEAR, GL_REPEAT);
}

void handle_window_close() {
  // An online session says goodbye and its thread ends first; then the game ends through the
  // exit handler while the window and its display still exist.
  end_network_session_at_exit();
  std::exit(0);
}

// A window uncovered or shown again needs its whole picture, which nothing else changed.
// GLUT runs no frame while the window counts as hidden or fully covered (the frame watch runs
// them then), so the online trace records each change.
void handle_window_status(int status) {
  if (online_trace_enabled) {
    const char* names[] = {"hidden", "fully retained", "partially retained", "fully covered"};
    char line[64];
    std::snprintf(line, sizeof line, "%s\n", status >= 0 && status <= 3 ? names[status] : "unknown");
    trace_online("window status", line);
  }
  request_whole_redraw();
}

// Frames GLUT itself asked for since the watch last looked; lives for the whole run.
struct FrameWatch {
  int frames_from_glut = 0;
};
FrameWatch frame_watch;

void display_frame_for_glut() {
  ++frame_watch.frames_from_glut;
  display_frame();
}

// GLUT on X runs the display callback only while the window can be seen. The frame is the
// game's clock (balls, timers, online turns), so a window covered by another one, or
// iconified, would stop the game, and online its opponent with it; on Windows a covered game
// goes on. When GLUT has run no frame for a while, this timer runs them, each paced by the
// frame itself, until GLUT draws again.
constexpr unsigned FRAME_WATCH_MS = 100;

void keep_frames_running(int) {
  const bool glut_runs_frames = frame_watch.frames_from_glut > 0;
  frame_watch.frames_from_glut = 0;
  if (!glut_runs_frames) display_frame();
  glutTimerFunc(glut_runs_frames ? FRAME_WATCH_MS : 1, keep_frames_running, 0);
}

void register_callbacks(bool with_motion) {
  glutDisplayFunc(display_frame_for_glut);
  glutKeyboardFunc(handle_keyboard);
  if (with_motion) glutMotionFunc(handle_mouse_motion);
  glutPassiveMotionFunc(handle_mouse_motion);
  glutMouseFunc(handle_mouse_button);
  glutReshapeFunc(handle_reshape);
  if (with_motion) glutIdleFunc(nullptr);
  glutSpecialFunc(handle_special_key);
  glutWindowStatusFunc(handle_window_status);
}

// The mouse reached a window edge while aiming: aiming ends and the opponent hears so.
void leave_aim_at_edge() {
  control_shot(SHOT_TOGGLE_AIM);
  announce_stopped_putting();
}

// What the frame removes when a session has ended (online_game is already 0 then).
void remove_online_widgets() {
  widgets.putt_button->makeReturnDefault(1);
  delete_message_window();
  show_menu_bar_for_mode();
  set_restart_label();
}

// The names and the count come from the copy: the opponent's "Starting" writes them on the
// network thread.
void update_status_line(const FrameOnlineView& online) {
  if (online.player_count <= 0 || !widgets.status_frame) return;
  int player = score_board.current_player;
  if (player < 1 || player > MAX_PLAYERS) return;
  int hole = score_board.current_hole;
  int par = (hole >= 1 && hole <= MAX_HOLES) ? course_table.par[hole] : 0;
  format_status_line(status_text, sizeof status_text, online.player_names[player - 1],
                     score_board.strokes_this_hole[player - 1], hole, par);
  if (const char* legend =
          status_legend(status_text, hole, course_table.course_hole_count, online.waiting_for_opponent))
    widgets.status_frame->setLegend(legend);
}

void advance_hole_transition() {
  ++game_flow.next_hole_counter;
  if (game_flow.goto_state == 2) game_flow.next_hole_counter = 31;
  if (!(game_flow.next_hole_counter > 30 || score_board.current_hole == 1)) return;
  int hole = score_board.current_hole;
  if (hole > course_table.course_hole_count) {
    if (game_flow.goto_state != 2) update_leader_board();
    game_flow.next_hole_counter = 0;
    return;
  }
  if (hole > 1 && game_flow.goto_state != 2) show_score_card_dialog(nullptr);
  game_flow.next_hole_counter = 0;
  score_board.current_player = 1;
  if (hole < 1 || hole > MAX_HOLES) return;
  read_hole_file(course_table.course_hole_path[hole - 1]);
  if (settings.sound_on) {
    stop_music();
    if (strcasecmp(course_table.midi_file[hole - 1], "NOMIDIFILEPRESENT") != 0)
      play_music_file(course_table.midi_file[hole - 1]);
  }
  for (int& n : score_board.strokes_this_hole) n = 0;
}

void evaluate_course_end(const FrameOnlineView& online) {
  // Every player of the course counts, also when the course began past hole 1 (Go To Hole).
  int counted = online.player_count;
  if (counted < 0) counted = 0;
  if (counted > MAX_PLAYERS) counted = MAX_PLAYERS;
  int totals[MAX_PLAYERS] = {};
  int holes = course_table.course_hole_count > MAX_HOLES ? MAX_HOLES : course_table.course_hole_count;
  for (int p = 0; p < MAX_PLAYERS; ++p)
    for (int h = 0; h < holes; ++h) totals[p] += score_board.strokes[p][h];
  const char* names[MAX_PLAYERS];
  for (int p = 0; p < MAX_PLAYERS; ++p) names[p] = online.player_names[p];
  format_winner_text(winner_text, sizeof winner_text, counted, totals, names);
  if (counted >= 1 && course_table.course_hole_count > 0) draw_game_over_banner();
}

void draw_screens() {
  if (game_flow.score_card_open && game_flow.goto_state != 2) draw_score_card();
  if (result_banner.result_banner_shown && !game_flow.editor_chosen) {
    expire_result_banner(1);
    draw_stroke_result();
  } else {
    result_banner.result_banner_shown = 0;
  }
  if (game_flow.leader_board_open) draw_leader_board();
  if (game_flow.title_frame > 0) advance_title_sequence();
}

void play_intro_sound() {
  return_to_directory(settings.launch_directory);
  open_sound_device();
  load_sound_slot("sounds/zembrook.wav", 0);
  if (settings.sound_on && play_sound_slot(0, 0) == SOUND_OK) {
    // The first picture stays on screen until the intro has ended.
    while (is_sound_slot_playing(0) == 1) {
      steady_tick_source().sleep_for(5000000);
    }
  }
  close_sound_device();
  game_flow.intro_sound_pending = 0;
}

// For the online trace: every five seconds online, how many frames ran and how many were
// drawn, so a trace tells a frame loop that stopped from one that ran on.
void trace_frames(bool drawn) {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point since = Clock::now();
  static int frames = 0, drawn_frames = 0;
  ++frames;
  if (drawn) ++drawn_frames;
  const Clock::time_point now = Clock::now();
  if (now - since < std::chrono::seconds(5)) return;
  if (net_link.online_game) {
    char line[96];
    std::snprintf(line, sizeof line, "%d frames, %d of them drawn, in %.1f s\n", frames, drawn_frames,
                  std::chrono::duration<double>(now - since).count());
    trace_online("frames", line);
  }
  since = now;
  frames = drawn_frames = 0;
}

}  // namespace

void fill_trig_tables() {
  for (int i = 0; i < 360; ++i) {
    trig_tables.sine_table[i] = std::sin(i * 0.017453292519943295);
    trig_tables.cosine_table[i] = std::cos(i * 0.017453292519943295);
  }
}

void load_fonts() {
  if (!fonts.legend_font) {
    fonts.legend_font = new fntTexFont;
    fonts.message_font = new fntTexFont;
    fonts.label_font = new fntTexFont;
  }
  load_font(fonts.legend_font, FONT_FILES[0]);
  load_font(fonts.message_font, FONT_FILES[1]);
  load_font(fonts.label_font, FONT_FILES[2]);
}

void load_all_textures(bool with_title_pictures) {
  struct Entry {
    GLuint TextureSet::*field;
    const char* pattern;  // %s is the tile set
    bool alpha;
  };
  // Start-up order; the first two, the title pictures, are loaded only once.
  static const Entry LIST[] = {
      {&TextureSet::title_screen, "./textures/title_screen.bmp", false},
      {&TextureSet::splash, "./textures/pelko.bmp", false},
      {&TextureSet::bottom_grass, "./textures/%s/bottom_grass.bmp", false},
      {&TextureSet::edge, "./textures/%s/edge.bmp", false},
      {&TextureSet::half_grass, "./textures/%s/half_grass.bmp", false},
      {&TextureSet::grass, "./textures/%s/grass.bmp", false},
      {&TextureSet::warp, "./textures/%s/warp.bmp", false},
      {&TextureSet::zone, "./textures/%s/zone.bmp", false},
      {&TextureSet::water, "./textures/%s/water.bmp", false},
      {&TextureSet::sand, "./textures/%s/sand.bmp", false},
      {&TextureSet::block_moving, "./textures/%s/block_moving.bmp", false},
      {&TextureSet::line_texture, "./textures/line_texture.bmp", false},
      {&TextureSet::background_default, "./textures/default.bmp", false},
      {&TextureSet::background_wood, "./textures/wood.bmp", false},
      {&TextureSet::background_marble, "./textures/marble.bmp", false},
      {&TextureSet::background_electronics, "./textures/electronics.bmp", false},
      {&TextureSet::background_space, "./textures/space.bmp", false},
      {&TextureSet::mud, "./textures/%s/mud.bmp", false},
      {&TextureSet::conveyor, "./textures/%s/conveyor.bmp", false},
      {&TextureSet::score_card, "./textures/score_card.bmp", false},
      {&TextureSet::winner, "./textures/winner.bmp", false},
      {&TextureSet::condor, "./textures/Condor.bmp", true},
      {&TextureSet::albatross, "./textures/Albatross.bmp", true},
      {&TextureSet::eagle, "./textures/Eagle.bmp", true},
      {&TextureSet::birdie, "./textures/Birdie.bmp", true},
      {&TextureSet::par, "./textures/Par.bmp", true},
      {&TextureSet::bogey, "./textures/Bogey.bmp", true},
      {&TextureSet::double_bogey, "./textures/Double_Bogey.bmp", true},
      {&TextureSet::triple_bogey, "./textures/Triple_Bogey.bmp", true},
      {&TextureSet::quadruple_bogey, "./textures/Quadruple_Bogey.bmp", true},
      {&TextureSet::pitiful_bogey, "./textures/Pitiful_Bogey.bmp", true},
      {&TextureSet::result_hole_in_one, "./textures/Hole_In_One.bmp", true},
      {&TextureSet::tee, "./textures/%s/tee.bmp", false},
  };
  static const char* const BALL_FILES[] = {
      "white_ball",  "red_ball",     "orange_ball", "yellow_ball",        "green_ball",   "blue_ball",
      "purple_ball", "red_sun_ball", "turtle_ball", "purple_stripe_ball", "sky_blue_ball"};

  for (const Entry& e : LIST) {
    bool title = e.field == &TextureSet::title_screen || e.field == &TextureSet::splash;
    if (title && !with_title_pictures) continue;
    GLuint& name = textures.*e.field;
    // A reload must not leak the names it replaces.
    if (name) glDeleteTextures(1, &name);
    name = load_picture(e.pattern, e.alpha);
  }
  for (int colour = 1; colour <= 11; ++colour) {
    char path[100];
    std::snprintf(path, sizeof path, "./textures/%s.bmp", BALL_FILES[colour - 1]);
    GLuint& name = textures.ball[colour];
    if (name) glDeleteTextures(1, &name);
    name = load_ball_texture(resolve_path(path).c_str());
  }
}

void create_startup_widgets() {
  const int W = settings.window_width, H = settings.window_height;

  widgets.hide_menu_button = new puButton(10, 10, 120, 40);
  widgets.hide_menu_button->setValue(1);
  widgets.hide_menu_button->setLegend("Hide Menu");
  widgets.hide_menu_button->setCallback(toggle_menu_bar);

  widgets.tool_indicator = new puFrame(W / 2 - 80, 10, W / 2 + 80, 40);
  widgets.tool_indicator->setValue(1);
  widgets.tool_indicator->setLegend("Nothing");
  widgets.tool_indicator->hide();

  widgets.status_frame = new puFrame(W / 2 - 123, 10, W / 2 + 123, 40);
  widgets.status_frame->setValue(1);
  widgets.status_frame->setLegend("Zero Players");

  widgets.putt_button = new puButton(W - 100, H - 50, W - 10, H - 10);
  widgets.putt_button->setValue(0);
  widgets.putt_button->setLegend("Putt");
  widgets.putt_button->setCallback(press_putt_button);
  widgets.putt_button->makeReturnDefault(1);
  widgets.putt_button->hide();

  struct ViewButton {
    puButton** slot;
    int x0, y0, x1, y1;
    const char* legend;
    puCallback callback;
  };
  const ViewButton view_buttons[] = {
      {&widgets.zoom_in_button, W - 60, 40, W - 40, 60, "+", zoom_in},
      {&widgets.zoom_out_button, W - 60, 10, W - 40, 30, "-", zoom_out},
      {&widgets.rotate_left_button, W - 90, 25, W - 70, 45, "<", rotate_view_left},
      {&widgets.rotate_right_button, W - 30, 25, W - 10, 45, ">", rotate_view_right},
  };
  for (const ViewButton& b : view_buttons) {
    *b.slot = new puButton(b.x0, b.y0, b.x1, b.y1);
    (*b.slot)->setValue(0);
    (*b.slot)->setLegend(b.legend);
    (*b.slot)->setCallback(b.callback);
  }
}

void display_frame() {
  const int W = settings.window_width, H = settings.window_height;

  if (!frame_clock.first_frame_done) start_frame_clock(frame_clock, steady_tick_source());

  // The network thread writes these, so the frame reads them from a copy taken under the lock.
  const FrameOnlineView at_start = read_frame_online_view();
  if (net_link.online_game && at_start.wait_timer_active) check_wait_timeout(1);

  if (frame_clock.first_frame_done && !at_start.opponent_putting) {
    if (mouse_at_window_edge(mouse.mouse_x, mouse.mouse_y, W, H) && shot.camera_mode == 1 &&
        shot.shot_state != 1 && shot.shot_state != 2)
      leave_aim_at_edge();
    apply_edge_pan(view.camera_target, view.view_azimuth, mouse.mouse_x, mouse.mouse_y, W, H);
  }

  frame_clock.first_frame_done = true;

  // A picture that would come out as the one on screen is neither drawn nor swapped, and
  // one where only the aim moved is drawn and shown around the ball alone; a change made
  // later in this frame shows on the next one.
  const FrameDrawing drawing = decide_frame_drawing(redraw_state, picture_moves_by_itself(),
                                                    aim_area_may_be_drawn_alone(), scene_signature(), aim_signature());
  const bool draw = drawing != FrameDrawing::none;
  const DrawnArea area = update_and_draw_frame(drawing);

  run_network_housekeeping(remove_online_widgets);

  wait_for_next_frame(frame_clock, steady_tick_source());

  // Read again after the wait: the network thread may have written meanwhile.
  const FrameOnlineView online = read_frame_online_view();
  update_status_line(online);

  if (game_flow.next_hole_counter > 0) advance_hole_transition();

  if (net_link.online_game && !online.online_course_started) start_online_course();

  if (game_flow.main_menu_state > 0) step_main_menu();

  if (draw) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GREATER, 0.1f);
    puDisplay();
    glDisable(GL_BLEND);
  }

  // The course end waits for the score card to close: its dialog would otherwise open
  // under the card, take the card's clicks and stay hidden.
  if (score_board.current_hole > course_table.course_hole_count && !game_flow.score_card_open)
    evaluate_course_end(read_frame_online_view());

  // The 2-D screens count down by themselves, so a frame that shows one is always drawn.
  if (draw) {
    draw_screens();
    glDisable(GL_SCISSOR_TEST);
    if (area.part) show_window_part(area.x, area.y, area.w, area.h);
    else glutSwapBuffers();
  }
  glutPostRedisplay();
  if (online_trace_enabled) trace_frames(draw);

  if (game_flow.intro_sound_pending) play_intro_sound();
}

void change_to_new_tile_scheme() {
  if (settings.sound_on) {
    close_sound_device();
    stop_music();
  }
  reload_fonts_and_textures();
}

void reload_fonts_and_textures() {
  register_callbacks(false);
  return_to_directory(settings.launch_directory);
  // The same font objects, reloaded in this order.
  load_font(fonts.legend_font, FONT_FILES[0]);
  load_font(fonts.label_font, FONT_FILES[2]);
  load_font(fonts.message_font, FONT_FILES[1]);
  load_all_textures(false);
  game_flow.sounds_pending = 1;
}

void start_frame_watch() {
  glutTimerFunc(FRAME_WATCH_MS, keep_frames_running, 0);
}

// Start-up steps that need the window; shared by `main` and the in-process tests.
void start_game_in_window() {
  clear_hole();
  hole_grid.tee_state = 0;
  tile_scheme_changed_hook = change_to_new_tile_scheme;
  register_callbacks(true);
  glutCloseFunc(handle_window_close);

  puInit();
  load_fonts();
  puSetDefaultFonts(puFont(fonts.legend_font, 15.0f, 0.0f), puFont(fonts.label_font, 13.0f, 0.0f));
  puSetDefaultStyle(PUSTYLE_SMALL_BEVELLED);
  puSetDefaultColourScheme(std::atof(settings.colour_red), std::atof(settings.colour_green),
                           std::atof(settings.colour_blue), std::atof(settings.colour_alpha));
  create_startup_widgets();
  create_menu_bars();
  load_all_textures(true);
  create_physics_world();
}

#else  // ZEMBROOK_PROGRAM_MAIN

void start_game_in_window();

namespace {

// Game mode string for the configured full-screen size, or none for other sizes.
const char* game_mode_string(int width, int height) {
  switch (width) {
    case 640: return "640x480:16@60";
    case 800: return "800x600:16@60";
    case 1024: return "1024x768:16@60";
    case 1280: return height == 800 ? "1280x800:16@60" : (height == 1024 ? "1280x1024:16@60" : nullptr);
    case 1366: return "1366x768:16@60";
    case 1600: return "1600x1200:16@60";
    default: return nullptr;
  }
}

void open_window() {
  if (settings.full_screen == 1) {
    if (const char* mode = game_mode_string(settings.window_width, settings.window_height))
      glutGameModeString(mode);
    if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE)) {
      glutEnterGameMode();
      glutSetWindowTitle("No File Loaded.");
      return;
    }
    // No game mode here (a virtual X server, many desktops): a window made full screen.
    glutCreateWindow("No File Loaded.");
    glutFullScreen();
    return;
  }
  int x = glutGet(GLUT_SCREEN_WIDTH) / 2 - settings.window_width / 2;
  int y = glutGet(GLUT_SCREEN_HEIGHT) / 2 - settings.window_height / 2;
  glutInitWindowPosition(x < 0 ? 0 : x, y < 0 ? 0 : y);
  glutInitWindowSize(settings.window_width, settings.window_height);
  glutCreateWindow("No File Loaded.");
}

}  // namespace

int main(int argc, char** argv) {
  // ZEMBROOK_TRACE_ONLINE set (to anything but "" or "0") writes the online trace to standard
  // error: the message window's texts, the Putt button's inputs and the frame rate. Read here
  // once, before any thread starts; the end-to-end tests set it for every game they start.
  const char* trace = std::getenv("ZEMBROOK_TRACE_ONLINE");
  online_trace_enabled = trace && *trace && std::strcmp(trace, "0") != 0;
  fill_trig_tables();
  net_link.start_request = 0;

  glutInit(&argc, argv);
  unsigned int mode = GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | GLUT_MULTISAMPLE;
  // A software renderer colours every sample on the processor: four samples a pixel cost
  // more than twice as much as one on every frame, and a machine with few cores could then
  // no longer keep 60 frames a second, on which the balls' speed depends.
  if (is_software_renderer(probe_renderer_name())) mode &= ~GLUT_MULTISAMPLE;
  glutInitDisplayMode(mode);
  // Without a multisampled visual, a plain one rather than no window at all.
  if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) glutInitDisplayMode(mode & ~GLUT_MULTISAMPLE);

  set_default_settings();
  game_flow.sounds_pending = 1;
  remember_launch_directory();
  read_config_file(launch_path("Config.glf").c_str());
  settings.configured_width = settings.window_width;
  settings.configured_height = settings.window_height;
  if (settings.sound_on == 1) std::snprintf(sound_item_text, sizeof sound_item_text, "Sound Off");

  open_window();
  start_game_in_window();
  std::atexit(clean_up_at_exit);

  char cursor_file[SETTING_TEXT_SIZE + 8];
  std::snprintf(cursor_file, sizeof cursor_file, "%s.ani", settings.cursor_name);
  set_window_cursor_from_file(resolve_path(launch_path(std::string("cursors/") + cursor_file)).c_str());

  start_frame_watch();
  glutMainLoop();
  return 0;
}

#endif  // ZEMBROOK_PROGRAM_MAIN
