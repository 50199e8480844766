// Case-insensitive path resolution.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/paths.h"
#include "test_files.h"

TEST(Paths, ComponentsAreFoundWithoutRegardToCase) {
  TempFolder dir;
  ::mkdir(dir.file("Courses").c_str(), 0755);
  ::mkdir(dir.file("Courses/Temp").c_str(), 0755);
  // Only this file exists under Courses/Temp; the cases below ask for it and its folders with
  // other letter cases.
  dir.write("Courses/Temp/Hole1.TOP", "x");
  struct Case {
    std::string asked, found;
  } cases[] = {
      {"courses/temp/hole1.top", "Courses/Temp/Hole1.TOP"},
      {"COURSES/TEMP", "Courses/Temp"},
      {"Courses/Temp/Hole1.TOP", "Courses/Temp/Hole1.TOP"},
      {"courses/missing/hole1.top", "Courses/missing/hole1.top"},
      {"courses/./temp/../temp/HOLE1.top", "Courses/./Temp/../Temp/Hole1.TOP"},
  };
  // Each case expects the on-disk spelling for every component that exists; a missing component
  // and those after it keep the asked spelling, and . and .. are kept rather than collapsed.
  for (const Case& c : cases) EXPECT_EQ(resolve_path(dir.file(c.asked)), dir.file(c.found)) << c.asked;
  EXPECT_TRUE(same_name_ignoring_case("Courses", "cOURSES"));
  EXPECT_FALSE(same_name_ignoring_case("Courses", "Course"));
}
