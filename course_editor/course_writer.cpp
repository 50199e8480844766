// The course file writer. Archives travel between players, so the writer stores only what
// the designer chose and reports every failure instead of announcing a save.
#include "course_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <minizip/zip.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "hole_slots.h"

namespace {

// Size of the buffer that copy_into_member reuses for every member.
constexpr std::size_t READ_BUFFER_SIZE = 16384;
// The game reads member names into 256 bytes; longer full paths are stored by base name.
constexpr std::size_t MEMBER_NAME_LIMIT = 255;

// Compares names without regard to case; the size check rejects names of different lengths before
// strcasecmp runs.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Paths of up to MEMBER_NAME_LIMIT characters are stored unchanged. A longer path is stored by its
// part after the last '/' or '\'. With no separator, its last 255 characters are kept: a
// 300-character path with a slash at index 200 is stored as its 99-character base name.
std::string member_name_for(const std::string& path) {
  if (path.size() <= MEMBER_NAME_LIMIT) return path;
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path.substr(path.size() - MEMBER_NAME_LIMIT) : path.substr(cut + 1);
}

// Copies one source file into the open member; false with `error` set on failure.
bool copy_into_member(zipFile zip, FILE* source, const std::string& path, std::vector<char>& buffer,
                      std::string& error) {
  // A read shorter than the buffer means end of file or an error. Bytes already read are written
  // before ferror decides which case it is.
  for (;;) {
    std::size_t got = std::fread(buffer.data(), 1, buffer.size(), source);
    if (got > 0 && zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
      error = "Could not write to the course file.";
      return false;
    }
    if (got < buffer.size()) {
      if (std::ferror(source)) {
        error = "Could not read " + path;
        return false;
      }
      return true;
    }
  }
}

// Creates an empty file with a hidden, unique name in the folder of `path`, with the
// permissions a new file gets; its name goes to `temp`.
bool make_temporary_beside(const std::string& path, std::string& temp) {
  // The temporary file goes in the same folder so that the final rename stays on one file system:
  // "/home/a/Course.cor" gives "/home/a/.Course.cor.XXXXXX", and a bare "Course.cor" gives
  // ".Course.cor.XXXXXX" in the current folder.
  std::size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  temp = folder + "." + name + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // The umask can only be read by setting it, so it is restored at once. mkstemp creates the file
  // readable by its owner only, and fchmod widens that to what a new file would get: umask 022
  // gives 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return true;
}

// Syncs the finished archive before the rename, so the name never points at data that is not yet
// on disk. A failed close also counts as failure.
bool flush_to_disk(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace

// Pars are stored one above the slot's index. For two slots with par_index 3 and 4, tops "a.top"
// and "b.top" and music "" and "m.mid", the text is "2*4*a.top*NOMIDIFILEPRESENT*5*b.top*m.mid*".
// The leading count is `holes` as given, even when the loop stops at HOLE_SLOT_COUNT.
std::string course_description_text(int holes) {
  std::string text = std::to_string(holes) + "*";
  for (int i = 0; i < holes && i < HOLE_SLOT_COUNT; ++i) {
    text += std::to_string(hole_slots.par_index[i] + 1) + "*";
    text += hole_slots.top_name[i] + "*";
    text += (hole_slots.mid_name[i].empty() ? std::string(NO_MIDI_TEXT) : hole_slots.mid_name[i]) + "*";
  }
  return text;
}

// For each slot the hole file comes first, then its music. Empty names and names already stored
// (in any case) are skipped, so slots using "A.top" and "a.top" give one member from the first
// slot's path.
std::vector<CourseMember> course_member_files(int holes) {
  std::vector<CourseMember> members;
  std::vector<std::string> stored;
  auto add = [&](const std::string& name, const std::string& path) {
    if (name.empty()) return;
    for (const std::string& s : stored)
      if (same_name(s, name)) return;
    stored.push_back(name);
    members.push_back({path, member_name_for(path)});
  };
  for (int i = 0; i < holes && i < HOLE_SLOT_COUNT; ++i) {
    add(hole_slots.top_name[i], hole_slots.top_path[i]);
    add(hole_slots.mid_name[i], hole_slots.mid_path[i]);
  }
  return members;
}

// Writes the description to a unique file in the system temporary folder, or in /tmp when that
// cannot be found. A short write or a failed close counts as failure. The file is removed whether
// or not the archive was built.
bool write_course_description(const std::string& archive_path, std::string& error) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string temp = (dir / "plotwright-cdf-XXXXXX").string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "Could not create the course description file.";
    return false;
  }
  std::string text = course_description_text(holes_to_save);
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  written = (::close(fd) == 0) && written;
  bool ok = false;
  if (!written)
    error = "Could not write the course description file.";
  else
    ok = build_course_archive(archive_path, temp, error);
  ::unlink(temp.c_str());
  return ok;
}

// A course without hole files fails before the archive path is touched, so an existing file there
// stays as it was.
bool build_course_archive(const std::string& archive_path, const std::string& description_file, std::string& error) {
  std::vector<CourseMember> members{{description_file, CDF_FILE_NAME}};
  std::vector<CourseMember> files = course_member_files(holes_to_save);
  if (files.empty()) {
    error = "The course has no hole file.";
    return false;
  }
  members.insert(members.end(), files.begin(), files.end());
  return zip_files(archive_path, members, error);
}

// Each member is opened, stamped with its file time, compressed and closed in turn, and the first
// failure ends the loop. Later errors keep the first message through the `&& ok` checks.
bool zip_files(const std::string& archive_path, const std::vector<CourseMember>& members, std::string& error) {
  std::vector<char> buffer(READ_BUFFER_SIZE);
  // The archive is built beside its final place and renamed over it only when complete, so
  // a failed save never costs the course that was there before.
  std::string temp;
  if (!make_temporary_beside(archive_path, temp)) {
    error = "Could not create " + archive_path;
    return false;
  }
  zipFile zip = zipOpen(temp.c_str(), APPEND_STATUS_CREATE);
  if (!zip) {
    ::unlink(temp.c_str());
    error = "Could not create " + archive_path;
    return false;
  }
  bool ok = true;
  for (const CourseMember& member : members) {
    FILE* source = std::fopen(member.source_path.c_str(), "rb");
    if (!source) {
      error = "Could not open " + member.source_path;
      ok = false;
      break;
    }
    zip_fileinfo info{};
    std::uint32_t dos = 0;
    // When stat fails the stamp stays 0.
    get_file_dos_time(member.source_path, dos);
    info.dosDate = dos;
    if (zipOpenNewFileInZip(zip, member.member_name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK) {
      std::fclose(source);
      error = "Could not write to the course file.";
      ok = false;
      break;
    }
    ok = copy_into_member(zip, source, member.source_path, buffer, error);
    std::fclose(source);
    if (zipCloseFileInZip(zip) != ZIP_OK && ok) {
      error = "Could not write to the course file.";
      ok = false;
    }
    if (!ok) break;
  }
  if (zipClose(zip, nullptr) != ZIP_OK && ok) {
    error = "Could not finish " + archive_path;
    ok = false;
  }
  if (ok && !flush_to_disk(temp)) {
    error = "Could not finish " + archive_path;
    ok = false;
  }
  // rename replaces an existing archive in one step, so readers see either the old course or the
  // complete new one.
  if (ok && std::rename(temp.c_str(), archive_path.c_str()) != 0) {
    error = "Could not replace " + archive_path;
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());  // no half course is left to be sent to anyone
  return ok;
}

// Packs the date and time in DOS form, with seconds halved and odd seconds rounded down: 14:30:47
// gives (14<<11)|(30<<5)|23 = 29655. Times outside 1980..2107 are clamped to the first or last
// moment the seven year bits can hold; 58 is the largest even second.
std::uint32_t dos_date_time_of(const std::tm& local) {
  int year = local.tm_year + 1900;
  int mon = local.tm_mon + 1, day = local.tm_mday, hour = local.tm_hour, min = local.tm_min, sec = local.tm_sec;
  if (year < 1980) {
    year = 1980, mon = 1, day = 1, hour = 0, min = 0, sec = 0;
  } else if (year > 2107) {
    year = 2107, mon = 12, day = 31, hour = 23, min = 59, sec = 58;
  }
  if (sec > 59) sec = 59;  // a leap second
  std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (mon << 5) | day);
  std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (min << 5) | (sec / 2));
  return (date << 16) | time;
}

// Returns 0 and leaves `dos_date_time` unchanged when the file cannot be found or its time cannot
// be converted.
int get_file_dos_time(const std::string& path, std::uint32_t& dos_date_time) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  std::tm local{};
  if (!::localtime_r(&st.st_mtime, &local)) return 0;
  dos_date_time = dos_date_time_of(local);
  return 1;
}

// From "/g", returns "/g/courses" when that folder exists. Otherwise it returns the first entry
// found that is a folder and matches "courses" in another case, such as "/g/Courses". Failing
// that, it tries to create "/g/courses" and returns it without checking whether mkdir succeeded.
std::string courses_folder_for_save(const std::string& current_directory) {
  if (current_directory.empty()) return {};
  std::string base = current_directory;
  if (base.back() != '/') base += '/';
  auto is_folder = [&](const std::string& name) {
    struct stat st;
    return ::stat((base + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  // The game reads "courses"; another spelling is used only when that one is missing.
  if (is_folder("courses")) return base + "courses";
  if (DIR* dir = ::opendir(current_directory.c_str())) {
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
      if (same_name(entry->d_name, "courses") && is_folder(entry->d_name)) {
        found = entry->d_name;
        break;
      }
    }
    ::closedir(dir);
    if (!found.empty()) return base + found;
  }
  ::mkdir((base + "courses").c_str(), 0755);
  return base + "courses";
}

// Only the last path part is checked: "d/b.COR" is kept, "d/b" becomes "d/b.cor", and "x.cor/b"
// becomes "x.cor/b.cor".
std::string ensure_cor_extension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() >= 4 && same_name(name.substr(name.size() - 4), ".cor")) return path;
  return path + ".cor";
}
