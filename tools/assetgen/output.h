// Where generated files go, and a failure count so the build stops on any write error.
#pragma once

#include <string>
#include <vector>

#include "image.h"

struct Output {
  std::string run_dir;
  // Where the sample course takes its hole files from: the committed data/holes.
  std::string holes_dir;
  int failures = 0;
  // Writes bytes to run_dir/relative, creating no folders (main makes them).
  void file(const std::string& relative, const std::vector<unsigned char>& bytes);
  void picture(const std::string& relative, const Image& img);
  std::string path(const std::string& relative) const { return run_dir + "/" + relative; }
};

void write_tile_sets(Output& out);
void write_screens(Output& out);
void write_balls(Output& out);
void write_fonts(Output& out);
void write_sounds(Output& out);
void write_music(Output& out);
void write_cursors(Output& out);
void write_sample_holes(Output& out);
void write_course_archive(Output& out);
