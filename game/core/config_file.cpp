// Reading and writing Config.glf: ten '*'-terminated fields in a fixed order. The file is
// hand-editable, so each field is checked on its own and a bad one keeps its default.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/hole/hole_model.h"
#include "core/flow/game_flow.h"
#include "core/options/option_rules.h"
#include "core/settings.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

Settings settings;

namespace {

constexpr int FIELD_COUNT = 10;
constexpr int SHORT_FIELD_SIZE = 10;  // the mode and sound fields: 9 characters

// The window sizes a reshape allows; full-screen modes lie within them too.
constexpr int MIN_WIDTH = 600, MAX_WIDTH = 1600, MIN_HEIGHT = 450, MAX_HEIGHT = 1200;

// Reads one field; `cut` is set when it did not fit in `size` - 1 characters.
void read_field(FILE* file, char* out, int size, bool& cut) {
  int kept = 0;
  cut = false;
  for (int c; (c = std::fgetc(file)) != EOF && c != '*';) {
    if (kept < size - 1) out[kept++] = static_cast<char>(c);
    else cut = true;
  }
  out[kept] = '\0';
}

void create_empty(const char* path) {
  if (FILE* f = std::fopen(path, "a")) std::fclose(f);
}

// A whole number made of decimal digits only, within [low, high]; else `fallback`.
int size_or(const char* text, int low, int high, int fallback) {
  if (!*text || std::strlen(text) > 5 || std::strspn(text, "0123456789") != std::strlen(text)) return fallback;
  int value = std::atoi(text);
  return value >= low && value <= high ? value : fallback;
}

// The whole text is one finite number within [low, high] (as atof reads the colours later).
bool is_number_within(const char* text, double low, double high) {
  char* end = nullptr;
  double value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value) && value >= low && value <= high;
}

bool is_known_cursor(const char* name) {
  for (const char* const* item = cursor_items; *item; ++item)
    if (strcasecmp(name, *item) == 0) return true;
  return false;
}

// Copies `text` into a setting unless it was cut or fails `valid`; the default stays then.
template <typename Check>
void take_text(char* setting, int size, const char* text, bool cut, Check valid) {
  if (!cut && valid(text)) std::snprintf(setting, static_cast<std::size_t>(size), "%s", text);
}

}  // namespace

void set_default_settings() {
  std::string launch = settings.launch_directory;
  settings = Settings{};
  settings.launch_directory = launch;
  std::snprintf(hole_grid.tile_scheme, sizeof hole_grid.tile_scheme, "%s", "Default");
}

void remember_launch_directory() { settings.launch_directory = current_directory(); }

std::string launch_path(const std::string& relative) {
  // Unknown start folder: the current one, never the root of the file system.
  if (settings.launch_directory.empty()) return relative;
  std::string path = settings.launch_directory;
  if (path.back() != '/') path += '/';
  return path + relative;
}

void read_config_file(const char* path) {
  create_empty(path);
  FILE* file = std::fopen(path, "r");
  if (!file) return;
  int stars = 0;
  for (int c; stars < FIELD_COUNT && (c = std::fgetc(file)) != EOF;)
    if (c == '*') ++stars;
  if (stars < FIELD_COUNT) {
    // A damaged file is replaced by an empty one; the defaults stay.
    std::fclose(file);
    std::remove(path);
    create_empty(path);
    return;
  }
  std::rewind(file);

  char mode[SHORT_FIELD_SIZE], sound[SHORT_FIELD_SIZE];
  char width[SETTING_TEXT_SIZE], height[SETTING_TEXT_SIZE];
  char red[SETTING_TEXT_SIZE], green[SETTING_TEXT_SIZE], blue[SETTING_TEXT_SIZE];
  char cursor[SETTING_TEXT_SIZE], tiles[SETTING_TEXT_SIZE], alpha[SETTING_TEXT_SIZE];
  bool cut[FIELD_COUNT];
  read_field(file, mode, sizeof mode, cut[0]);
  read_field(file, sound, sizeof sound, cut[1]);
  read_field(file, width, sizeof width, cut[2]);
  read_field(file, height, sizeof height, cut[3]);
  read_field(file, red, sizeof red, cut[4]);
  read_field(file, green, sizeof green, cut[5]);
  read_field(file, blue, sizeof blue, cut[6]);
  read_field(file, cursor, sizeof cursor, cut[7]);
  read_field(file, tiles, sizeof tiles, cut[8]);
  read_field(file, alpha, sizeof alpha, cut[9]);
  std::fclose(file);

  // The game reads only the first letter of the two switches; any other letter is damage.
  if (mode[0] == 'w' || mode[0] == 'f') settings.full_screen = mode[0] == 'f';
  if (sound[0] == 's' || sound[0] == 'n') settings.sound_on = sound[0] == 's';
  game_flow.sounds_pending = settings.sound_on;
  if (!cut[2]) settings.window_width = size_or(width, MIN_WIDTH, MAX_WIDTH, settings.window_width);
  if (!cut[3]) settings.window_height = size_or(height, MIN_HEIGHT, MAX_HEIGHT, settings.window_height);
  auto colour = [](const char* text) { return is_number_within(text, 0.0, 1.0); };
  take_text(settings.colour_red, SETTING_TEXT_SIZE, red, cut[4], colour);
  take_text(settings.colour_green, SETTING_TEXT_SIZE, green, cut[5], colour);
  take_text(settings.colour_blue, SETTING_TEXT_SIZE, blue, cut[6], colour);
  take_text(settings.cursor_name, SETTING_TEXT_SIZE, cursor, cut[7], is_known_cursor);
  take_text(hole_grid.tile_scheme, TILE_SCHEME_SIZE, tiles, cut[8], is_known_tile_scheme);
  // Widgets whose alpha fails the 0.1 alpha test are never drawn, and with them the colour
  // dialog that could bring them back: such an alpha is as bad as no number at all.
  take_text(settings.colour_alpha, SETTING_TEXT_SIZE, alpha, cut[9],
            [](const char* text) { return is_number_within(text, 0.0, 1.0) && std::atof(text) > 0.1; });
}

bool write_config_file(const char* path) {
  char text[16 + 8 * SETTING_TEXT_SIZE + 2 * 12];
  std::snprintf(text, sizeof text, "%s*%s*%d*%d*%s*%s*%s*%s*%s*%s*", settings.full_screen ? "f" : "w",
                settings.sound_on ? "s" : "n", settings.window_width, settings.window_height, settings.colour_red,
                settings.colour_green, settings.colour_blue, settings.cursor_name, hole_grid.tile_scheme,
                settings.colour_alpha);
  return write_file_atomically(path, text);
}
