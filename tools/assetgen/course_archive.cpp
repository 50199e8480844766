// The sample course archive: a zip whose first member is the course description,
// followed by each hole file and, where a hole has one, its tune (each file stored once).
#include <minizip/zip.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <strings.h>

#include "output.h"
#include "sample_course.h"

namespace {

const char* const NO_MUSIC = "NOMIDIFILEPRESENT";

bool read_file(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool add_member(zipFile zf, const std::string& name, const std::vector<unsigned char>& bytes) {
  zip_fileinfo info{};
  // A fixed time stamp keeps the archive identical from build to build.
  info.tmz_date.tm_year = 2026;
  info.tmz_date.tm_mon = 0;
  info.tmz_date.tm_mday = 1;
  if (zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION) != ZIP_OK)
    return false;
  bool ok = zipWriteInFileInZip(zf, bytes.data(), unsigned(bytes.size())) == ZIP_OK;
  return zipCloseFileInZip(zf) == ZIP_OK && ok;
}

}  // namespace

void write_course_archive(Output& out) {
  std::string description = std::to_string(SAMPLE_COURSE_HOLES) + "*";
  for (const CourseHole& h : SAMPLE_COURSE)
    description += std::to_string(h.par) + "*" + h.hole_file + "*" + (h.tune ? h.tune : NO_MUSIC) + "*";

  std::string path = out.path(std::string("courses/") + SAMPLE_COURSE_FILE);
  std::remove(path.c_str());
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    std::fprintf(stderr, "assetgen: cannot create %s\n", path.c_str());
    ++out.failures;
    return;
  }
  bool ok = add_member(zf, "course_description_file.cdf",
                       std::vector<unsigned char>(description.begin(), description.end()));
  // Names compare without regard to case: a file already stored is not stored again.
  auto less_nocase = [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; };
  std::set<std::string, decltype(less_nocase)> stored(less_nocase);
  for (const CourseHole& h : SAMPLE_COURSE) {
    std::pair<std::string, std::string> files[] = {{h.hole_file, out.holes_dir + "/" + h.hole_file},
                                                   {h.tune ? h.tune : "", h.tune ? out.path(std::string("sounds/") + h.tune) : ""}};
    for (const auto& [name, source] : files) {
      if (name.empty() || !stored.insert(name).second) continue;
      std::vector<unsigned char> bytes;
      if (!read_file(source, bytes) || !add_member(zf, name, bytes)) {
        std::fprintf(stderr, "assetgen: cannot add %s to the course\n", name.c_str());
        ok = false;
      }
    }
  }
  if (zipClose(zf, nullptr) != ZIP_OK || !ok) ++out.failures;
}
