// The sample holes and the nine-hole course built from them, shared by the hole writer
// and the course archive writer.
#pragma once

struct CourseHole {
  const char* hole_file;  // in holes/
  int par;
  const char* tune;       // in sounds/, or nullptr for a hole without music
};

// Tunes for some holes of the course (in sounds/), written by the music generator.
constexpr const char* TUNE_MEADOW = "meadow_waltz.mid";
constexpr const char* TUNE_CIRCUIT = "circuit_groove.mid";
constexpr const char* TUNE_STARLIGHT = "starlight.mid";

constexpr int SAMPLE_COURSE_HOLES = 9;
extern const CourseHole SAMPLE_COURSE[SAMPLE_COURSE_HOLES];
extern const char* const SAMPLE_COURSE_FILE;  // in courses/
