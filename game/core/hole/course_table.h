// The loaded course: hole count, pars and the extracted hole and music files.
#pragma once

#include <string>

#include "core/settings.h"

// Lives for the whole run; filled by load_course_archive.
struct CourseTable {
  int course_hole_count = 0;  // 0 = no course loaded
  int par[19] = {};           // by hole number 1..18
  char course_hole_path[18][PATH_SIZE] = {};
  char midi_file[18][PATH_SIZE] = {};
  char description_path[PATH_SIZE] = "";
  char course_folder[PATH_SIZE] = "";
};

extern CourseTable course_table;
// The course file being played (or, in the editor, the hole file being edited).
extern char current_file_path[PATH_SIZE];

// Tells the player that the chosen course file could not be played, and why (the reason the
// last load_course_archive failed).
void report_unloadable_course();
// Why the last load_course_archive failed ("" after a load that worked), as the message ends.
const std::string& course_load_failure();

// Deletes the extracted files of the course; with remove_folder 1 also the temp folder.
void delete_course_files(int remove_folder);

// The name of the course description inside every archive and in the temp folder.
inline constexpr const char* COURSE_DESCRIPTION_NAME = "course_description_file.cdf";
inline constexpr const char* NO_MIDI_FILE = "NOMIDIFILEPRESENT";

// The course choosers' one filter: its name, then the pattern.
inline constexpr const char* COURSE_FILE_FILTER = "Course files (*.cor)|*.cor";

// Archives past these limits are refused before they are opened.
inline constexpr long long MAX_ARCHIVE_BYTES = 16LL * 1024 * 1024;
inline constexpr int MAX_ARCHIVE_MEMBERS = 64;

// Extracts the `.cor` at `path` into "<its folder>/temp" and fills course_table from the
// course description found there. Files an earlier load left in the temp folder are removed
// first. Returns false, with course_hole_count 0, nothing left in the temp folder and the
// reason in course_load_failure(), when the temp folder cannot be made or written, the
// archive cannot be opened or is over a limit, any member fails to extract intact, the
// description is missing or names no hole, or a hole's file is not in the archive.
// Expects course_hole_count 0 on entry (callers clear it after deleting the old files).
bool load_course_archive(const char* path);

// Statuses of the extractor besides the unzip library's own (negative) ones.
inline constexpr int UNZIP_ARCHIVE_NOT_OPENED = -200;
inline constexpr int UNZIP_CANNOT_WRITE = -201;       // a member's file could not be written
inline constexpr int UNZIP_ARCHIVE_TOO_LARGE = -202;  // over MAX_ARCHIVE_BYTES
inline constexpr int UNZIP_TOO_MANY_MEMBERS = -203;   // over MAX_ARCHIVE_MEMBERS
inline constexpr int UNZIP_TOO_MUCH_DATA = -204;      // the members expand past 64 MB together
// What ended an extraction: its status, the member it was at and the system's error number.
struct UnzipFailure {
  int status = 0;
  std::string member;
  int error = 0;
};
// The extractor, called like a command line: args[0] unused, "-eo" style option sets, then
// the archive path. Members land in `output_folder` (the current directory when null), each
// under its name only once it is complete and its CRC matched. Returns 0 when every member
// was extracted, else the status that ended the extraction (also in `failure`).
int run_unzip_tool(int argc, const char* const* args, const char* output_folder = nullptr,
                   UnzipFailure* failure = nullptr);
// Writes the archive's current member (an unzFile) into `output_folder` under its base name.
// Returns 0 (also for skipped members) or a negative unzip status; -104 without memory.
int extract_current_member(void* archive, int without_folders, int overwrite,
                           const char* output_folder = nullptr);
// The play bar's File > Load Course: 1 when cancelled, 0 when a course was loaded, -1 when
// the chosen file held no playable course (course_hole_count is then 0).
int choose_and_load_course();
// Picks the course an online game will play into current_file_path: 1 when cancelled, else 0.
int choose_online_course_file();
// The part of `name` after its last '/' or '\'; empty for "", "." and "..".
std::string course_member_base_name(const std::string& name);
