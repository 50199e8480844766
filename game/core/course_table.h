// The loaded course: hole count, pars and the extracted hole and music files.
#pragma once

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

// Deletes the extracted files of the course; with remove_folder 1 also the temp folder.
void delete_course_files(int remove_folder);
