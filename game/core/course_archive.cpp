// Course archives: extracting a `.cor` into its temp folder and reading the course description.
#include "core/course_table.h"

CourseTable course_table;
char current_file_path[PATH_SIZE] = "";

void delete_course_files(int) {}
