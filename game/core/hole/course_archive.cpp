// Course archives: extracting a `.cor` into its temp folder and reading the course description.
// Archives come from other players over the internet, so every name taken from one is cut to
// its base name, nothing is ever written, read or deleted outside the temp folder, archives
// past a size or member limit are refused unopened, and a load either extracts every member
// intact or fails and leaves nothing behind.
#include <dirent.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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
constexpr long long MAX_EXTRACTED_BYTES = 64LL * 1024 * 1024;  // all members of one archive together
constexpr const char* PARTIAL_PATTERN = ".extracting-XXXXXX";  // a member while it is written

// Why the last load failed, for the message that report_unloadable_course shows; set by
// every load_course_archive.
std::string last_load_failure;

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

// Removes every file in `folder` (not its subfolders): what an earlier or failed load left
// there must never be taken for a member of the archive being loaded.
void remove_files_in(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    std::string path = folder + "/" + name;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) names.push_back(path);
  }
  ::closedir(dir);
  for (const std::string& path : names) ::unlink(path.c_str());
}

// The member count that the archive's end record claims, read without opening the archive;
// 0 when there is no end record (the archive will then not open either).
long claimed_member_count(const std::string& path, long long size) {
  constexpr long long END_RECORD = 22, LONGEST_COMMENT = 0xFFFF;
  long long tail = size < END_RECORD + LONGEST_COMMENT ? size : END_RECORD + LONGEST_COMMENT;
  if (tail < END_RECORD) return 0;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(tail));
  bool read = std::fseek(file, static_cast<long>(size - tail), SEEK_SET) == 0 &&
              std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!read) return 0;
  // The last end record wins, as the unzip library finds it searching from the end.
  for (long long at = tail - END_RECORD; at >= 0; --at) {
    const unsigned char* r = &bytes[static_cast<std::size_t>(at)];
    if (r[0] != 'P' || r[1] != 'K' || r[2] != 5 || r[3] != 6) continue;
    long on_disk = r[8] | (r[9] << 8), total = r[10] | (r[11] << 8);
    return on_disk > total ? on_disk : total;  // 0xFFFF (a ZIP64 archive) is over any limit
  }
  return 0;
}

// Opens the archive at `path`, or at `path` with ".zip", once it is known to be within the
// limits; a status other than UNZ_OK leaves `zip` null.
int open_archive(const std::string& path, unzFile& zip) {
  zip = nullptr;
  for (const std::string& candidate : {path, path + ".zip"}) {
    struct stat st;
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_size > MAX_ARCHIVE_BYTES) return UNZIP_ARCHIVE_TOO_LARGE;
    if (claimed_member_count(candidate, st.st_size) > MAX_ARCHIVE_MEMBERS) return UNZIP_TOO_MANY_MEMBERS;
    zip = unzOpen(candidate.c_str());
    if (zip) return UNZ_OK;
  }
  return UNZIP_ARCHIVE_NOT_OPENED;
}

// Writes the current member under `out_path` through a partial file beside it, which takes
// the member's name only once every byte is written and the CRC has matched.
int extract_to(unzFile zip, const unz_file_info& info, const std::string& folder, const std::string& out_path,
               int overwrite, long long& budget, int& error) {
  std::vector<char> buffer;
  try {
    buffer.resize(COPY_BUFFER_SIZE);
  } catch (const std::bad_alloc&) {
    return UNZ_INTERNALERROR;
  }
  if (!overwrite && ::access(out_path.c_str(), F_OK) == 0) return UNZ_OK;  // kept as it is

  int status = unzOpenCurrentFile(zip);
  if (status != UNZ_OK) return status;
  std::string partial = (folder.empty() ? std::string(".") : folder) + "/" + PARTIAL_PATTERN;
  int fd = ::mkstemp(partial.data());
  if (fd < 0) {
    error = errno;
    unzCloseCurrentFile(zip);
    return UNZIP_CANNOT_WRITE;
  }
  ::fchmod(fd, 0644);
  FILE* out = ::fdopen(fd, "wb");
  if (!out) {
    error = errno;
    ::close(fd);
    status = UNZIP_CANNOT_WRITE;
  } else {
    int read;
    unsigned long long written = 0;
    while ((read = unzReadCurrentFile(zip, buffer.data(), COPY_BUFFER_SIZE)) > 0) {
      written += static_cast<unsigned long long>(read);
      budget -= read;
      if (budget < 0) {
        status = UNZIP_TOO_MUCH_DATA;
        break;
      }
      if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(read), out) != static_cast<std::size_t>(read)) {
        error = errno;
        status = UNZIP_CANNOT_WRITE;
        break;
      }
    }
    if (read < 0 && status == UNZ_OK) status = read;
    // Data that ends before its stated size is never checked against its CRC: damaged too.
    if (status == UNZ_OK && written != info.uncompressed_size) status = UNZ_BADZIPFILE;
    if (std::fclose(out) != 0 && status == UNZ_OK) {
      error = errno;
      status = UNZIP_CANNOT_WRITE;
    }
  }
  // Closing a member that was read to its end reports a CRC mismatch.
  int closed = unzCloseCurrentFile(zip);
  if (status == UNZ_OK) status = closed;
  if (status == UNZ_OK) {
    set_file_time(partial, info.tmu_date);
    if (::rename(partial.c_str(), out_path.c_str()) != 0) {
      error = errno;
      status = UNZIP_CANNOT_WRITE;
    }
  }
  if (status != UNZ_OK) ::unlink(partial.c_str());
  return status;
}

int extract_member(unzFile zip, int overwrite, const char* output_folder, long long& budget, UnzipFailure* failure) {
  unz_file_info info;
  char name[MEMBER_NAME_SIZE];
  int status = unzGetCurrentFileInfo(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0);
  if (status != UNZ_OK) return status;
  name[sizeof name - 1] = '\0';  // a name that filled the buffer is not terminated by minizip

  std::string base = course_member_base_name(name);
  if (base.empty()) return UNZ_OK;  // folder entries and dot names write nothing
  if (failure) failure->member = base;
  // Stored and deflated members only: minizip hands other methods over raw and unchecked,
  // and encrypted members would come out as noise.
  if ((info.compression_method != 0 && info.compression_method != Z_DEFLATED) || (info.flag & 1))
    return UNZ_BADZIPFILE;
  std::string folder = output_folder ? output_folder : "";
  int error = 0;
  status = extract_to(zip, info, folder, entry_in_folder(folder, base), overwrite, budget, error);
  if (failure) failure->error = error;
  return status;
}

// "the folder "<folder>" cannot be written (<why>)".
std::string unwritable_folder(const std::string& folder, int error) {
  std::string text = "the folder \"" + folder + "\" for its files cannot be made or written";
  if (error) text += std::string(" (") + std::strerror(error) + ")";
  return text + ".";
}

// The reason a failed extraction gives the player.
std::string extraction_failure(const UnzipFailure& failure, const std::string& temp_folder) {
  switch (failure.status) {
    case UNZIP_ARCHIVE_NOT_OPENED:
      return "it is not a course archive, or it cannot be read.";
    case UNZIP_ARCHIVE_TOO_LARGE:
      return "it is larger than " + std::to_string(MAX_ARCHIVE_BYTES / (1024 * 1024)) + " MB.";
    case UNZIP_TOO_MANY_MEMBERS:
      return "it holds more than " + std::to_string(MAX_ARCHIVE_MEMBERS) + " files.";
    case UNZIP_TOO_MUCH_DATA:
      return "its files would take more than " + std::to_string(MAX_EXTRACTED_BYTES / (1024 * 1024)) + " MB.";
    case UNZIP_CANNOT_WRITE:
      return unwritable_folder(temp_folder, failure.error);
    default:
      return failure.member.empty() ? std::string("it is damaged.") : "its file \"" + failure.member + "\" is damaged.";
  }
}

// Ends a load that failed: nothing of it stays in the temp folder and no hole counts.
bool fail_load(const std::string& temp_folder, const std::string& reason) {
  if (!temp_folder.empty()) remove_files_in(temp_folder);
  course_table.course_hole_count = 0;
  last_load_failure = reason;
  return false;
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
  long long budget = MAX_EXTRACTED_BYTES;
  return extract_member(archive, overwrite, output_folder, budget, nullptr);
}

int run_unzip_tool(int argc, const char* const* args, const char* output_folder, UnzipFailure* failure) {
  int overwrite = 0;
  const char* archive_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (args[i][0] == '-') {
      for (const char* p = args[i] + 1; *p; ++p)
        if (std::tolower(static_cast<unsigned char>(*p)) == 'o') overwrite = 1;
    } else if (!archive_path) {
      archive_path = args[i];
    }
  }
  UnzipFailure ignored;
  UnzipFailure& report = failure ? *failure : ignored;
  report = UnzipFailure{};
  if (!archive_path) return report.status = UNZIP_ARCHIVE_NOT_OPENED;

  unzFile zip;
  int status = open_archive(archive_path, zip);
  if (status != UNZ_OK) return report.status = status;

  long long budget = MAX_EXTRACTED_BYTES;
  unz_global_info global;
  if (unzGetGlobalInfo(zip, &global) != UNZ_OK) {
    status = UNZ_BADZIPFILE;
  } else if (global.number_entry > static_cast<uLong>(MAX_ARCHIVE_MEMBERS)) {
    status = UNZIP_TOO_MANY_MEMBERS;  // a ZIP64 record may claim more than the end record
  } else {
    for (uLong i = 0; i < global.number_entry; ++i) {
      report.member.clear();
      status = extract_member(zip, overwrite, output_folder, budget, &report);
      if (status != UNZ_OK) break;
      if (i + 1 < global.number_entry && (status = unzGoToNextFile(zip)) != UNZ_OK) break;
    }
  }
  unzClose(zip);
  return report.status = status;
}

bool load_course_archive(const char* path) {
  last_load_failure.clear();
  std::string archive = resolve_path(path ? path : "");
  std::size_t cut = archive.find_last_of('/');
  std::string course_folder = cut == std::string::npos ? std::string(".") : archive.substr(0, cut);
  if (cut == 0) course_folder = "/";
  if (course_folder.size() >= PATH_SIZE)  // a cut folder could name another one
    return fail_load({}, "the path of its folder is too long.");
  std::string temp_folder = entry_in_folder(course_folder, "temp");
  int made_error = 0;
  if (!is_directory(temp_folder)) {
    temp_folder = (course_folder == "/" ? std::string() : course_folder) + "/temp";
    if (::mkdir(temp_folder.c_str(), 0755) != 0) made_error = errno == EEXIST ? ENOTDIR : errno;
  }
  copy_text(course_table.course_folder, PATH_SIZE, course_folder);
  std::string description = entry_in_folder(temp_folder, COURSE_DESCRIPTION_NAME);
  copy_text(course_table.description_path, PATH_SIZE, description);
  // Never fall back to the course folder itself: a stranger's members could replace courses.
  if (!is_directory(temp_folder)) return fail_load({}, unwritable_folder(temp_folder, made_error));
  if (::access(temp_folder.c_str(), W_OK | X_OK) != 0) return fail_load({}, unwritable_folder(temp_folder, errno));
  if (temp_folder.size() + 2 + std::strlen(COURSE_DESCRIPTION_NAME) >= PATH_SIZE)
    return fail_load({}, "the path of its folder is too long.");

  remove_files_in(temp_folder);
  const char* args[] = {"", "-eo", archive.c_str()};
  UnzipFailure failure;
  if (run_unzip_tool(3, args, temp_folder.c_str(), &failure) != UNZ_OK)
    return fail_load(temp_folder, extraction_failure(failure, temp_folder));

  description = entry_in_folder(temp_folder, COURSE_DESCRIPTION_NAME);
  copy_text(course_table.description_path, PATH_SIZE, description);
  FILE* file = std::fopen(description.c_str(), "r");
  if (!file) return fail_load(temp_folder, "it holds no course description.");

  int holes = leading_number(read_field(file));
  if (holes < 0) holes = 0;
  if (holes > MAX_HOLES) holes = MAX_HOLES;
  std::string missing;
  for (int i = 0; i < holes; ++i) {
    course_table.par[i + 1] = leading_number(read_field(file));
    std::string name = read_field(file);
    std::string hole_path = course_file_path(temp_folder, name);
    copy_text(course_table.course_hole_path[i], PATH_SIZE, hole_path);
    // Every hole is played in turn: one without its file would stop the course midway.
    if (missing.empty() && (hole_path.empty() || !is_regular_file(hole_path)))
      missing = "hole " + std::to_string(i + 1) + " needs \"" + name + "\", which is not in it.";
    std::string music = read_field(file);
    std::string music_path = strcasecmp(music.c_str(), NO_MIDI_FILE) == 0 ? std::string() : course_file_path(temp_folder, music);
    copy_text(course_table.midi_file[i], PATH_SIZE, music_path.empty() ? std::string(NO_MIDI_FILE) : music_path);
  }
  std::fclose(file);
  if (holes == 0) return fail_load(temp_folder, "it holds no playable hole.");
  if (!missing.empty()) return fail_load(temp_folder, missing);
  course_table.course_hole_count = holes;
  return true;
}

const std::string& course_load_failure() { return last_load_failure; }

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
  std::string text = "The course file could not be loaded: " +
                     (last_load_failure.empty() ? std::string("it holds no playable hole.") : last_load_failure);
  show_message_box(text.c_str(), "Load Course");
}

int choose_and_load_course() {
  char chosen[PATH_SIZE] = "";
  std::string folder = ensure_courses_folder();
  if (!choose_open_file("Load Course File", folder.c_str(), COURSE_FILE_FILTER, chosen, sizeof chosen)) return 1;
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
  if (!choose_open_file("Load 2-Player Online Course File", folder.c_str(), COURSE_FILE_FILTER, chosen, sizeof chosen))
    return 1;
  {
    SessionLock lock;
    copy_text(current_file_path, PATH_SIZE, chosen);
  }
  current_file_title(0);
  return 0;
}
