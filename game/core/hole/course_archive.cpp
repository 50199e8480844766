// Course archives: extracting a `.cor` into its temp folder and reading the course description.
// Archives come from other players over the internet, so every name taken from one is cut to
// its base name and nothing is ever written, read or deleted outside the temp folder.
#include <fcntl.h>
#include <minizip/unzip.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "core/hole/course_table.h"
#include "core/hole/hole_model.h"
#include "core/flow/score_board.h"
#include "online/net_state.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "scene/editor_state.h"

CourseTable course_table;
char current_file_path[PATH_SIZE] = "";

namespace {

constexpr int FIELD_SIZE = 500;       // a description field: 499 characters and the terminator
constexpr int MEMBER_NAME_SIZE = 256;  // the extractor's member-name buffer
constexpr int COPY_BUFFER_SIZE = 8192;

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `folder`/`name`, reusing an existing entry whose name differs only in case, as the
// archives' home system would.
std::string entry_in_folder(const std::string& folder, const std::string& name) {
  return resolve_path((folder.empty() ? std::string(".") : folder) + "/" + name);
}

// Reads one '*'-terminated field; the part past 499 characters is dropped.
std::string read_field(FILE* file) {
  std::string field;
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '*') {
    if (field.size() < FIELD_SIZE - 1) field.push_back(static_cast<char>(c));
  }
  return field;
}

// The leading decimal number of a field, 0 when there is none.
int leading_number(const std::string& field) {
  std::size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  long value = 0;
  for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
    value = value * 10 + (field[i] - '0');
    if (value > 1000000) value = 1000000;
  }
  return static_cast<int>(negative ? -value : value);
}

// The extracted file a description names, or "" when the name is unusable or too long.
std::string course_file_path(const std::string& temp_folder, const std::string& field) {
  std::string base = course_member_base_name(field);
  if (base.empty()) return {};
  std::string path = entry_in_folder(temp_folder, base);
  return path.size() < PATH_SIZE ? path : std::string{};
}

void copy_text(char* out, std::size_t size, const std::string& text) {
  std::snprintf(out, size, "%s", text.c_str());
}

// Stamps an extracted file with the member's DOS date and time, read as local time.
void set_file_time(const std::string& path, const tm_unz& date) {
  std::tm when{};
  when.tm_sec = static_cast<int>(date.tm_sec);
  when.tm_min = static_cast<int>(date.tm_min);
  when.tm_hour = static_cast<int>(date.tm_hour);
  when.tm_mday = static_cast<int>(date.tm_mday);
  when.tm_mon = static_cast<int>(date.tm_mon);
  when.tm_year = static_cast<int>(date.tm_year) - 1900;
  when.tm_isdst = -1;
  std::time_t seconds = std::mktime(&when);
  if (seconds == static_cast<std::time_t>(-1)) return;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the last access time is kept
  times[1].tv_sec = seconds;
  times[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Makes sure "courses" exists in the current directory; returns its name as found on disk.
std::string ensure_courses_folder() {
  std::string folder = resolve_path("courses");
  if (!is_directory(folder)) {
    ::mkdir("courses", 0755);
    folder = "courses";
  }
  return folder;
}

}  // namespace

std::string course_member_base_name(const std::string& name) {
  std::size_t cut = name.find_last_of("/\\");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  if (base == "." || base == "..") return {};
  return base;
}

int extract_current_member(void* archive, int without_folders, int overwrite, const char* output_folder) {
  (void)without_folders;  // members never get folders: only their base name is used
  unzFile zip = archive;
  unz_file_info info;
  char name[MEMBER_NAME_SIZE];
  int status = unzGetCurrentFileInfo(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0);
  if (status != UNZ_OK) return status;
  name[sizeof name - 1] = '\0';  // a name that filled the buffer is not terminated by minizip

  std::string base = course_member_base_name(name);
  if (base.empty()) return UNZ_OK;  // folder entries and dot names write nothing
  // Stored and deflated members only: minizip hands other methods over raw and unchecked,
  // and encrypted members would come out as noise.
  if ((info.compression_method != 0 && info.compression_method != Z_DEFLATED) || (info.flag & 1))
    return UNZ_BADZIPFILE;

  std::vector<char> buffer;
  try {
    buffer.resize(COPY_BUFFER_SIZE);
  } catch (const std::bad_alloc&) {
    return UNZ_INTERNALERROR;
  }

  status = unzOpenCurrentFile(zip);
  if (status != UNZ_OK) return status;

  std::string out_path = entry_in_folder(output_folder ? output_folder : "", base);
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
  if (!overwrite) flags |= O_EXCL;
  int fd = ::open(out_path.c_str(), flags, 0644);
  FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!out && fd >= 0) ::close(fd);
  if (out) {
    int read;
    while ((read = unzReadCurrentFile(zip, buffer.data(), COPY_BUFFER_SIZE)) > 0) {
      if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(read), out) != static_cast<std::size_t>(read)) {
        status = -1;
        break;
      }
    }
    if (read < 0 && status == UNZ_OK) status = read;
    if (std::fclose(out) != 0 && status == UNZ_OK) status = -1;
    if (status == UNZ_OK) set_file_time(out_path, info.tmu_date);
  }
  // A file that cannot be created is skipped quietly; closing reports a CRC mismatch.
  int closed = unzCloseCurrentFile(zip);
  return status == UNZ_OK ? closed : status;
}

int run_unzip_tool(int argc, const char* const* args, const char* output_folder) {
  int without_folders = 0, overwrite = 0;
  const char* archive_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (args[i][0] == '-') {
      for (const char* p = args[i] + 1; *p; ++p) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        if (c == 'e') without_folders = 1;
        if (c == 'o') overwrite = 1;
      }
    } else if (!archive_path) {
      archive_path = args[i];
    }
  }
  if (!archive_path) return UNZIP_ARCHIVE_NOT_OPENED;

  unzFile zip = unzOpen(archive_path);
  if (!zip) {
    char with_zip[512];
    std::snprintf(with_zip, sizeof with_zip, "%s.zip", archive_path);
    zip = unzOpen(with_zip);
  }
  if (!zip) return UNZIP_ARCHIVE_NOT_OPENED;

  int status = UNZ_OK;
  unz_global_info global;
  if (unzGetGlobalInfo(zip, &global) == UNZ_OK) {
    for (uLong i = 0; i < global.number_entry; ++i) {
      status = extract_current_member(zip, without_folders, overwrite, output_folder);
      if (status != UNZ_OK) break;
      if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) break;
    }
  } else {
    status = UNZ_BADZIPFILE;
  }
  unzClose(zip);
  return status;
}

bool load_course_archive(const char* path) {
  std::string archive = resolve_path(path ? path : "");
  std::size_t cut = archive.find_last_of('/');
  std::string course_folder = cut == std::string::npos ? std::string(".") : archive.substr(0, cut);
  if (cut == 0) course_folder = "/";
  if (course_folder.size() >= PATH_SIZE) return false;  // a cut folder could name another one
  std::string temp_folder = entry_in_folder(course_folder, "temp");
  if (!is_directory(temp_folder)) {
    temp_folder = (course_folder == "/" ? std::string() : course_folder) + "/temp";
    ::mkdir(temp_folder.c_str(), 0755);
  }
  copy_text(course_table.course_folder, PATH_SIZE, course_folder);
  std::string description = entry_in_folder(temp_folder, COURSE_DESCRIPTION_NAME);
  copy_text(course_table.description_path, PATH_SIZE, description);
  // Never fall back to the course folder itself: a stranger's members could replace courses.
  if (!is_directory(temp_folder) || temp_folder.size() + 2 + std::strlen(COURSE_DESCRIPTION_NAME) >= PATH_SIZE)
    return false;

  // A description left by an earlier course must not stand in for a missing one.
  ::unlink(description.c_str());
  const char* args[] = {"", "-eo", archive.c_str()};
  if (run_unzip_tool(3, args, temp_folder.c_str()) == UNZIP_ARCHIVE_NOT_OPENED) return false;

  description = entry_in_folder(temp_folder, COURSE_DESCRIPTION_NAME);
  copy_text(course_table.description_path, PATH_SIZE, description);
  FILE* file = std::fopen(description.c_str(), "r");
  if (!file) return false;

  int holes = leading_number(read_field(file));
  if (holes < 0) holes = 0;
  if (holes > MAX_HOLES) holes = MAX_HOLES;
  bool playable = false;
  for (int i = 0; i < holes; ++i) {
    course_table.par[i + 1] = leading_number(read_field(file));
    std::string hole_path = course_file_path(temp_folder, read_field(file));
    copy_text(course_table.course_hole_path[i], PATH_SIZE, hole_path);
    if (!hole_path.empty() && is_regular_file(hole_path)) playable = true;
    std::string music = read_field(file);
    std::string music_path = strcasecmp(music.c_str(), NO_MIDI_FILE) == 0 ? std::string() : course_file_path(temp_folder, music);
    copy_text(course_table.midi_file[i], PATH_SIZE, music_path.empty() ? std::string(NO_MIDI_FILE) : music_path);
  }
  std::fclose(file);
  // Holes take effect only for a course that can be played; a failed load leaves 0 holes.
  course_table.course_hole_count = playable ? holes : 0;
  if (!playable) ::unlink(description.c_str());
  return playable;
}

void delete_course_files(int remove_folder) {
  int holes = course_table.course_hole_count;
  if (holes > MAX_HOLES) holes = MAX_HOLES;
  for (int i = 0; i < holes; ++i) {
    if (course_table.course_hole_path[i][0]) std::remove(course_table.course_hole_path[i]);
    const char* music = course_table.midi_file[i];
    if (music[0] && strcasecmp(music, NO_MIDI_FILE) != 0) std::remove(music);
  }
  if (holes <= 0) return;
  if (course_table.description_path[0]) std::remove(course_table.description_path);
  if (remove_folder == 1 && course_table.course_folder[0])
    ::rmdir(entry_in_folder(course_table.course_folder, "temp").c_str());  // fails quietly when not empty
}

void report_unloadable_course() {
  show_message_box("The course file could not be loaded: it holds no playable hole.", "Load Course");
}

int choose_and_load_course() {
  char chosen[PATH_SIZE] = "";
  std::string folder = ensure_courses_folder();
  if (!choose_open_file("Load Course File", folder.c_str(), "*.cor", chosen, sizeof chosen)) return 1;
  delete_course_files(0);
  clear_hole();
  course_table.course_hole_count = 0;
  score_board.current_hole = 1;
  score_board.current_player = 1;
  bool loaded = load_course_archive(chosen);
  {
    SessionLock lock;
    copy_text(current_file_path, PATH_SIZE, chosen);
  }
  current_file_title(0);
  if (!loaded) report_unloadable_course();
  return loaded ? 0 : -1;
}

int choose_online_course_file() {
  char chosen[PATH_SIZE] = "";
  std::string folder = ensure_courses_folder();
  if (!choose_open_file("Load 2-Player Online Course File", folder.c_str(), "*.cor", chosen, sizeof chosen))
    return 1;
  {
    SessionLock lock;
    copy_text(current_file_path, PATH_SIZE, chosen);
  }
  current_file_title(0);
  return 0;
}
