// The file name of the course or hole in hand, shown as the window title.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstring>

#include "core/hole/course_table.h"
#include "online/net_state.h"
#include "scene/editor_state.h"

char* current_file_title(int keep_title) {
  static char title[PATH_SIZE];
  char path[PATH_SIZE];
  {
    SessionLock lock;
    std::snprintf(path, sizeof path, "%.*s", PATH_SIZE - 1, current_file_path);
  }
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\') name = c + 1;
  std::snprintf(title, sizeof title, "%s", name);
  // Without a window (tests of the rules) there is no title to set.
  if (keep_title == 0 && glutGet(GLUT_INIT_STATE) && glutGetWindow() != 0) glutSetWindowTitle(title);
  return title;
}
