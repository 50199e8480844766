// assetgen RUN_DIR: writes every generated run-time file of the game into RUN_DIR.
// Deterministic: fixed seeds and no clocks, so two runs give identical files.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "bmp_writer.h"
#include "output.h"

// The write counts as done only if every byte went through fwrite and fclose also succeeded, since
// buffered data can still fail to reach the disk at close. A failure is reported and added to
// failures instead of stopping the run, so every other file is still attempted.
void Output::file(const std::string& relative, const std::vector<unsigned char>& bytes) {
  std::string p = path(relative);
  std::FILE* f = std::fopen(p.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", p.c_str());
    ++failures;
  }
}

// The path is built again for the message because write_bmp only reports success or failure.
void Output::picture(const std::string& relative, const Image& img) {
  if (!write_bmp(path(relative), img)) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", path(relative).c_str());
    ++failures;
  }
}

int main(int argc, char** argv) {
  // This form is tested before the general argc check, so a three-argument call whose first
  // argument is this flag writes only the sample holes.
  if (argc == 3 && std::string(argv[1]) == "--sample-holes") {
    // The sample holes are committed text under data/holes; this writes them anew.
    Output out{argv[2], ""};
    std::error_code ec;
    // Errors are collected in ec and ignored here; a folder that could not be made shows up as a
    // failed write later.
    std::filesystem::create_directories(out.path("holes"), ec);
    write_sample_holes(out);
    return out.failures ? 1 : 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: assetgen RUN_DIR HOLES_DIR | assetgen --sample-holes DATA_DIR\n");
    return 2;
  }
  Output out{argv[1], argv[2]};
  // create_directories also makes missing parents, so the order of this list does not matter.
  const char* folders[] = {"textures", "textures/Default", "textures/Marble", "textures/Wood",
                           "textures/Electronics", "textures/Space", "fonts", "sounds", "cursors",
                           "holes", "courses", "docs"};
  for (const char* folder : folders) {
    std::error_code ec;
    std::filesystem::create_directories(out.path(folder), ec);
  }
  // Every writer shares out, so its failure count adds up across all of them.
  write_tile_sets(out);
  write_screens(out);
  write_balls(out);
  write_fonts(out);
  write_sounds(out);
  write_music(out);
  write_cursors(out);
  write_course_archive(out);
  // Any failed file makes the exit status 1, even though the other files were written.
  if (out.failures) {
    std::fprintf(stderr, "assetgen: %d files could not be written\n", out.failures);
    return 1;
  }
  return 0;
}
