// The hole editor's File menu: New, Open, Save and Save As, with their file choosers and the
// window title that names the hole file.
#include <GL/freeglut.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/hole/course_table.h"
#include "core/flow/game_flow.h"
#include "core/hole/hole_model.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "online/net_state.h"
#include "platform/file_dialog.h"
#include "platform/paths.h"
#include "scene/editor_state.h"

namespace {

constexpr const char* SAVED = " has been saved.";
constexpr const char* NOT_SAVED = " could not be saved.";
constexpr const char* NOT_READ = " could not be read.";

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The "holes" folder beside the game, made when it is missing; the choosers open in it.
std::string ensure_holes_folder() {
  std::string folder = resolve_path("holes");
  if (!is_directory(folder)) {
    ::mkdir("holes", 0755);
    folder = "holes";
  }
  const std::string here = current_directory();
  return here.empty() ? folder : here + "/" + folder;
}

void set_current_file(const char* path) {
  SessionLock lock;
  std::snprintf(current_file_path, PATH_SIZE, "%s", path);
}

// "<name><ending>" in a buffer of the path's size; a long name is cut so the ending stays.
void name_with_ending(char* out, const char* name, const char* ending) {
  const int room = PATH_SIZE - 1 - static_cast<int>(std::strlen(ending));
  std::snprintf(out, PATH_SIZE, "%.*s%s", room, name, ending);
}

void set_window_title(const char* title) {
  if (glutGet(GLUT_INIT_STATE) && glutGetWindow() != 0) glutSetWindowTitle(title);
}

// The one OK notice of the editor; its OK clears pending_confirmation.
void show_notice(const char* message) {
  game_flow.pending_confirmation = 1;
  show_confirm_dialog(message, 1);
}

// The bare name of a chosen path, for the messages.
std::string base_name(const char* path) {
  std::string name = path;
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

int show_save_hole_dialog() {
  const std::string folder = ensure_holes_folder();
  // The chooser suggests the current file's name, or a first name for a new hole.
  char chosen[PATH_SIZE];
  bool has_path;
  {
    SessionLock lock;
    has_path = current_file_path[0] != '\0';
  }
  std::snprintf(chosen, sizeof chosen, "%s", has_path ? current_file_title(1) : "hole1.top");
  if (!choose_save_file("Save Hole Topography File", folder.c_str(), "*.top", chosen, sizeof chosen)) return 0;

  char message[PATH_SIZE];
  if (!write_hole_file(chosen)) {
    // The hole in hand keeps its file; the player learns the save failed.
    name_with_ending(message, base_name(chosen).c_str(), NOT_SAVED);
    show_notice(message);
    return 0;
  }
  set_current_file(chosen);
  name_with_ending(message, current_file_title(0), SAVED);
  set_window_title(message);
  return 1;
}

int show_load_hole_dialog() {
  const std::string folder = ensure_holes_folder();
  char chosen[PATH_SIZE] = "";
  if (!choose_open_file("Load Hole Topography File", folder.c_str(), "*.top", chosen, sizeof chosen)) return 1;
  if (!read_hole_file(chosen)) {
    // Naming a file that was not read would make the next Save overwrite it with another hole.
    char message[PATH_SIZE];
    name_with_ending(message, base_name(chosen).c_str(), NOT_READ);
    show_notice(message);
    return 1;
  }
  set_current_file(chosen);
  current_file_title(0);
  return 0;
}

void on_file_new(puObject*) {
  if (shot.camera_mode != 0) return;
  game_flow.pending_confirmation = 1;
  show_confirm_dialog("Start new hole?", 0);
}

void on_file_open(puObject*) {
  if (shot.camera_mode != 0) return;
  show_load_hole_dialog();
  editor.menu_click_guard = 1;
}

void on_file_save(puObject*) {
  if (shot.camera_mode != 0) return;
  char path[PATH_SIZE];
  {
    SessionLock lock;
    std::snprintf(path, sizeof path, "%s", current_file_path);
  }
  if (path[0] == '\0') {
    show_save_hole_dialog();
  } else {
    const bool written = write_hole_file(path);
    char message[PATH_SIZE];
    name_with_ending(message, current_file_title(1), written ? SAVED : NOT_SAVED);
    // The title claims a save only when there was one.
    if (written) set_window_title(message);
    show_notice(message);
  }
  editor.menu_click_guard = 1;
}

void on_file_save_as(puObject*) {
  if (shot.camera_mode != 0) return;
  show_save_hole_dialog();
  editor.menu_click_guard = 1;
}
