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

// Tells the player that the chosen course file could not be played.
void report_unloadable_course();

// Deletes the extracted files of the course; with remove_folder 1 also the temp folder.
void delete_course_files(int remove_folder);

// The name of the course description inside every archive and in the temp folder.
inline constexpr const char* COURSE_DESCRIPTION_NAME = "course_description_file.cdf";
inline constexpr const char* NO_MIDI_FILE = "NOMIDIFILEPRESENT";

// Extracts the `.cor` at `path` into "<its folder>/temp" and fills course_table from the
// course description found there. Returns false when the archive cannot be opened, the temp
// folder cannot be made, or the course has no playable hole; course_hole_count is then 0.
// Expects course_hole_count 0 on entry (callers clear it after deleting the old files).
bool load_course_archive(const char* path);
// The extractor, called like a command line: args[0] unused, "-eo" style option sets, then
// the archive path. Members land in `output_folder` (the current directory when null).
// Returns 0 when every member was extracted, UNZIP_ARCHIVE_NOT_OPENED when the archive
// could not be opened, else the status of the member that ended the extraction.
inline constexpr int UNZIP_ARCHIVE_NOT_OPENED = -200;
int run_unzip_tool(int argc, const char* const* args, const char* output_folder = nullptr);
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
