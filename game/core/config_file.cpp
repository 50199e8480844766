// Reading and writing Config.glf: ten '*'-terminated fields in a fixed order.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hole/hole_model.h"
#include "core/flow/game_flow.h"
#include "core/settings.h"

Settings settings;

namespace {

constexpr int FIELD_COUNT = 10;

// Reads one field into a buffer of `size`, cutting what does not fit.
void read_field(FILE* file, char* out, int size) {
  int kept = 0;
  for (int c; (c = std::fgetc(file)) != EOF && c != '*';)
    if (kept < size - 1) out[kept++] = static_cast<char>(c);
  out[kept] = '\0';
}

void create_empty(const char* path) {
  if (FILE* f = std::fopen(path, "a")) std::fclose(f);
}

}  // namespace

void set_default_settings() {
  char launch[PATH_SIZE];
  std::memcpy(launch, settings.launch_directory, PATH_SIZE);
  settings = Settings{};
  std::memcpy(settings.launch_directory, launch, PATH_SIZE);
  std::snprintf(hole_grid.tile_scheme, sizeof hole_grid.tile_scheme, "%s", "Default");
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

  char mode[10], sound[10], number[SETTING_TEXT_SIZE];
  read_field(file, mode, sizeof mode);
  read_field(file, sound, sizeof sound);
  settings.full_screen = mode[0] == 'w' ? 0 : 1;
  settings.sound_on = sound[0] == 's' ? 1 : 0;
  game_flow.sounds_pending = settings.sound_on;
  read_field(file, number, sizeof number);
  settings.window_width = std::atoi(number);
  read_field(file, number, sizeof number);
  settings.window_height = std::atoi(number);
  read_field(file, settings.colour_red, SETTING_TEXT_SIZE);
  read_field(file, settings.colour_green, SETTING_TEXT_SIZE);
  read_field(file, settings.colour_blue, SETTING_TEXT_SIZE);
  read_field(file, settings.cursor_name, SETTING_TEXT_SIZE);
  read_field(file, hole_grid.tile_scheme, TILE_SCHEME_SIZE);
  read_field(file, settings.colour_alpha, SETTING_TEXT_SIZE);
  std::fclose(file);
}

bool write_config_file(const char* path) {
  FILE* file = std::fopen(path, "w");
  if (!file) return false;
  int written = std::fprintf(file, "%s*%s*%d*%d*%s*%s*%s*%s*%s*%s*", settings.full_screen ? "f" : "w",
                             settings.sound_on ? "s" : "n", settings.window_width, settings.window_height,
                             settings.colour_red, settings.colour_green, settings.colour_blue,
                             settings.cursor_name, hole_grid.tile_scheme, settings.colour_alpha);
  return (std::fclose(file) == 0) && written > 0;
}
