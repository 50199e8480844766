// Writing the designer's course as a `.cor` archive: the course description and the member files.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

inline constexpr const char* CDF_FILE_NAME = "course_description_file.cdf";
inline constexpr const char* NO_MIDI_TEXT = "NOMIDIFILEPRESENT";

// One archive member: the file read and the name it is stored under.
struct CourseMember {
  std::string source_path;
  std::string member_name;
};

// The course description of the first `holes` slots ("n*par*top*mid*...").
std::string course_description_text(int holes);
// The hole and music files of the first `holes` slots, in member order, each display name
// (compared without regard to case) stored once.
std::vector<CourseMember> course_member_files(int holes);
// Writes the description of `holes_to_save` slots to a private temporary file, then the
// archive; the temporary file is always removed. False with `error` set on any failure.
bool write_course_description(const std::string& archive_path, std::string& error);
// Stores the description under its bare name, then the slots' files; the caller's
// `description_file` is only read.
bool build_course_archive(const std::string& archive_path, const std::string& description_file, std::string& error);
// Writes the archive (deflate, zlib's default level); a partial archive is removed on failure.
bool zip_files(const std::string& archive_path, const std::vector<CourseMember>& members, std::string& error);
// The file's last write time as local DOS date (high 16 bits) and time (low 16 bits),
// clamped to the years 1980..2107 that the form can hold. Returns 1, or 0 when not found.
int get_file_dos_time(const std::string& path, std::uint32_t& dos_date_time);
std::uint32_t dos_date_time_of(const std::tm& local);
// The folder the save dialog starts in: the entry of `current_directory` named "courses"
// in any case, made as "courses" when there is none. "" when `current_directory` is "".
std::string courses_folder_for_save(const std::string& current_directory);
// Adds ".cor" when the file name does not end with it (in any case).
std::string ensure_cor_extension(const std::string& path);
