// The course writer, checked by reading its archives back with the game's reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/hole/course_table.h"
#include "course_writer.h"
#include "hole_slots.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so a missing
// extraction fails the comparison instead of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Little-endian 16-bit read, as zip headers store their fields: the byte at `at` is the low byte
// and the next one the high byte. Each byte goes through unsigned char so values of 0x80 and up
// are not sign-extended; for example 0x14 0x00 gives 20. The caller keeps at+1 inside the string.
std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
// Two 16-bit halves, low half first, give the 32-bit field; a time-and-date field therefore reads
// as time in the low 16 bits and date in the high 16.
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16; }

// The members of an archive in central-directory order.
std::vector<std::string> member_names(const std::string& archive) {
  std::vector<std::string> names;
  // An archive the library cannot open yields an empty list, which then fails the test's
  // comparison.
  unzFile zip = unzOpen(archive.c_str());
  if (!zip) return names;
  // unzGoToNextFile returns a status other than UNZ_OK after the last entry, which ends the loop.
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    char name[1024];
    unz_file_info info;
    unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    names.push_back(name);
  }
  unzClose(zip);
  return names;
}

// Gives each test its own temporary tree, with source folders for holes and music and a courses
// folder for archives. The slot table and course_table are globals shared by every test, so both
// are reset here.
class CourseWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/course_writer_XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so afterwards pattern names the created folder; a
    // failure stops the test before any path is built.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root / "src" / "holes");
    fs::create_directories(root / "src" / "music");
    fs::create_directories(root / "courses");
    clear_all_holes();
    course_table = CourseTable{};
  }
  void TearDown() override { fs::remove_all(root); }

  // Writes content under src and returns the absolute path, which the writer later reads and
  // stores as the member name.
  std::string source(const std::string& relative, const std::string& content) {
    fs::path path = root / "src" / relative;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  // Fills slot k with hole file top and its own content. The par is given as 1..9 but stored
  // through set_selected_par as a zero-based index, so par 3 becomes index 2. An empty mid leaves
  // the slot without music, which the description writes as NOMIDIFILEPRESENT.
  void slot(int k, const std::string& top, int par, const std::string& mid = "") {
    select_hole(k);
    pick_hole_file(top, source("holes/" + top, "hole " + top));
    set_selected_par(par - 1);
    if (!mid.empty()) pick_music_file(mid, source("music/" + mid, "music " + mid));
  }
  // The hole count goes into holes_to_save before writing, and it counts only the leading complete
  // slots.
  std::string save(const std::string& name, std::string* error_out = nullptr) {
    holes_to_save = count_complete_slots();
    std::string path = (root / "courses" / name).string(), error;
    bool ok = write_course_description(path, error);
    if (error_out) *error_out = error;
    // A failure fails the test only when the caller did not ask for the error text; tests that
    // expect a failure pass error_out and check the text themselves.
    EXPECT_TRUE(ok || error_out) << error;
    return path;
  }
  fs::path root;
};

}  // namespace

TEST_F(CourseWriterTest, TheTwoHoleExampleReadsBackInTheGame) {
  slot(0, "a.top", 3);
  slot(1, "b.top", 4, "x.mid");
  // The count comes first, then par*file*music* for each hole, every field ending in '*': 2, then
  // 3*a.top*NOMIDIFILEPRESENT*, then 4*b.top*x.mid*.
  EXPECT_EQ(course_description_text(2), "2*3*a.top*NOMIDIFILEPRESENT*4*b.top*x.mid*");
  std::string archive = save("two.cor");

  // Member names are the full source paths, leading "/" included, after the bare description.
  EXPECT_EQ(member_names(archive), (std::vector<std::string>{"course_description_file.cdf", hole_slots.top_path[0],
                                                             hole_slots.top_path[1], hole_slots.mid_path[1]}));
  // The reader extracts into a temp folder beside the archive. The checks below show that its par
  // array counts holes from 1, while course_hole_path and midi_file count from 0, so par[2] and
  // course_hole_path[1] both belong to hole two.
  ASSERT_TRUE(load_course_archive(archive.c_str()));
  fs::path temp = root / "courses" / "temp";
  EXPECT_EQ(read_file(temp / "course_description_file.cdf"), "2*3*a.top*NOMIDIFILEPRESENT*4*b.top*x.mid*");
  EXPECT_EQ(course_table.course_hole_count, 2);
  EXPECT_EQ(course_table.par[1], 3);
  EXPECT_EQ(course_table.par[2], 4);
  EXPECT_EQ(read_file(course_table.course_hole_path[1]), "hole b.top");
  EXPECT_EQ(read_file(course_table.midi_file[1]), "music x.mid");
  EXPECT_STREQ(course_table.midi_file[0], "NOMIDIFILEPRESENT");
  delete_course_files(1);
}

// Members are keyed by display name without regard to case, so the second a.top, A.MID and the
// other folder's b.top are all left out. That leaves the description plus three members.
TEST_F(CourseWriterTest, EachDisplayNameIsStoredOnce) {
  slot(0, "a.top", 2, "a.mid");
  slot(1, "a.top", 3, "A.MID");  // same file again, and a music name equal without regard to case
  select_hole(2);
  pick_hole_file("b.top", source("holes/b.top", "b"));
  set_selected_par(0);
  fs::create_directories(root / "src" / "other");
  select_hole(3);
  pick_hole_file("b.top", source("other/b.top", "another b"));  // another file, same name
  set_selected_par(0);
  std::string archive = save("shared.cor");
  std::vector<std::string> names = member_names(archive);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[1], (root / "src" / "holes" / "a.top").string());
  EXPECT_EQ(names[2], (root / "src" / "music" / "a.mid").string());
  EXPECT_EQ(names[3], (root / "src" / "holes" / "b.top").string());
  ASSERT_TRUE(load_course_archive(archive.c_str()));
  EXPECT_EQ(course_table.course_hole_count, 4);
  // Holes three and four then share one extracted path, and its content is that of the first
  // b.top.
  EXPECT_STREQ(course_table.course_hole_path[2], course_table.course_hole_path[3]);
  EXPECT_EQ(read_file(course_table.course_hole_path[3]), "b");  // both holes play the first file
}

// Eighteen distinct hole files and eighteen distinct tunes give 1 + 18 + 18 = 37 members. Hole 18
// is k = 17, so its par is 1 + 17 % 9 = 9.
TEST_F(CourseWriterTest, EighteenHolesWithMusicFillTheArchive) {
  for (int k = 0; k < 18; ++k) slot(k, "h" + std::to_string(k) + ".top", 1 + k % 9, "m" + std::to_string(k) + ".mid");
  std::string archive = save("full.cor");
  EXPECT_EQ(member_names(archive).size(), 37u);
  ASSERT_TRUE(load_course_archive(archive.c_str()));
  EXPECT_EQ(course_table.course_hole_count, 18);
  EXPECT_EQ(course_table.par[18], 9);
  EXPECT_EQ(read_file(course_table.course_hole_path[17]), "hole h17.top");
  EXPECT_EQ(read_file(course_table.midi_file[17]), "music m17.mid");
}

TEST_F(CourseWriterTest, HeaderFieldsAndTimesFollowTheFormat) {
  // With the zone set to UTC, a local-time reading of the modification time matches the timegm
  // value set below.
  setenv("TZ", "UTC", 1);
  tzset();
  slot(0, "a.top", 3);
  std::tm when{};
  when.tm_year = 2021 - 1900, when.tm_mon = 2, when.tm_mday = 4, when.tm_hour = 5, when.tm_min = 6, when.tm_sec = 8;
  std::time_t t = timegm(&when);
  timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, hole_slots.top_path[0].c_str(), times, 0), 0);
  std::string bytes = read_file(save("h.cor"));

  // The DOS date goes in the high half: (2021-1980)<<9 | 3<<5 | 4, with tm_mon 2 made one-based.
  // The DOS time goes in the low half: 5<<11 | 6<<5 | 8/2, since seconds are kept in two-second
  // steps.
  std::uint32_t expected_dos = (static_cast<std::uint32_t>((2021 - 1980) << 9 | 3 << 5 | 4) << 16) | (5 << 11 | 6 << 5 | 4);
  int locals = 0, centrals = 0;
  // Scans every offset for the local (PK 3 4) and central (PK 1 2) signatures. The bound of 46,
  // the central header's fixed size, keeps every fixed field read here inside the string.
  for (std::size_t i = 0; i + 46 <= bytes.size(); ++i) {
    if (bytes.compare(i, 4, "PK\x03\x04") == 0) {
      ++locals;
      EXPECT_EQ(u16(bytes, i + 4), 20);  // needed to extract
      EXPECT_EQ(u16(bytes, i + 6), 0);   // flags: no data descriptor
      EXPECT_EQ(u16(bytes, i + 8), 8);   // deflate
      EXPECT_EQ(u16(bytes, i + 28), 0);  // extra field
      // The name follows the 30-byte local header and its length is at offset 26; the
      // time-and-date field sits at offset 10.
      std::string name = bytes.substr(i + 30, u16(bytes, i + 26));
      if (name == hole_slots.top_path[0]) {
        EXPECT_EQ(u32(bytes, i + 10), expected_dos);
      }
    } else if (bytes.compare(i, 4, "PK\x01\x02") == 0) {
      ++centrals;
      EXPECT_EQ(u16(bytes, i + 4), 0);   // made by
      EXPECT_EQ(u16(bytes, i + 6), 20);
      EXPECT_EQ(u16(bytes, i + 8), 0);
      EXPECT_EQ(u16(bytes, i + 10), 8);
      EXPECT_EQ(u16(bytes, i + 30) + u16(bytes, i + 32), 0);  // extra, comment
      EXPECT_EQ(u32(bytes, i + 38), 0u);                       // external attributes
      // In the central header the name starts at 46 with its length at 28, and the time and date
      // are at offset 12.
      std::string name = bytes.substr(i + 46, u16(bytes, i + 28));
      if (name == hole_slots.top_path[0]) {
        EXPECT_EQ(u32(bytes, i + 12), expected_dos);
      }
    }
  }
  // There are two of each, one for the description and one for the single hole file, since slot 0
  // has no music.
  EXPECT_EQ(locals, 2);
  EXPECT_EQ(centrals, 2);
}

// Years outside 1980..2107 clamp to the first or last time a DOS field can hold. 0x00210000 is
// date 0<<9|1<<5|1 = 0x0021 with time 0. 0xFF9FBF7D is date 127<<9|12<<5|31 = 0xFF9F with time
// 23<<11|59<<5|29 = 0xBF7D. The last case keeps the leap day and halves 1 second down to 0.
TEST_F(CourseWriterTest, DosTimesAreClampedToTheYearsTheyCanHold) {
  struct Case {
    int year, mon, day, hour, min, sec;
    std::uint32_t expected;
  } cases[] = {
      {1970, 0, 1, 0, 0, 0, 0x00210000},                 // 1980-01-01 00:00:00
      {1979, 11, 31, 23, 59, 59, 0x00210000},
      {1980, 0, 1, 0, 0, 0, 0x00210000},
      {2107, 11, 31, 23, 59, 58, 0xFF9FBF7D},
      {2150, 5, 5, 5, 5, 5, 0xFF9FBF7D},                 // 2107-12-31 23:59:58
      {2000, 1, 29, 12, 0, 1, (20u << 25 | 2u << 21 | 29u << 16 | 12u << 11)},
  };
  for (const Case& c : cases) {
    std::tm t{};
    t.tm_year = c.year - 1900, t.tm_mon = c.mon, t.tm_mday = c.day, t.tm_hour = c.hour, t.tm_min = c.min, t.tm_sec = c.sec;
    EXPECT_EQ(dos_date_time_of(t), c.expected) << c.year;
  }
  std::uint32_t dos = 7;
  // A file that cannot be read gives 0 as the result.
  EXPECT_EQ(get_file_dos_time((root / "missing").string(), dos), 0);
}

// Each case sets up two holes and an old course, then makes the save fail. The error must name the
// cause, the old course must keep its bytes, and nothing else may be left in courses.
TEST_F(CourseWriterTest, AFailedSaveIsReportedAndKeepsTheCourseThatWasThere) {
  fs::create_directories(root / "courses" / "folder.cor");  // a folder where the archive should go
  struct Case {
    const char* what;
    const char* name;
    bool source_missing;
    const char* error_names;  // a part of the error text
  } cases[] = {
      {"a source file that is gone", "old.cor", true, "b.top"},
      {"a folder that does not exist", "no_such_folder/x.cor", false, "no_such_folder"},
      {"a folder in the archive's place", "folder.cor", false, "folder.cor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Slots are globals and case one removes b.top, so each case starts from empty slots.
    clear_all_holes();
    slot(0, "a.top", 3);
    slot(1, "b.top", 4);
    // The file is removed after it is picked, so it is missing only when the writer reads it; this
    // case also saves over old.cor itself.
    if (c.source_missing) fs::remove(hole_slots.top_path[1]);
    fs::path old = root / "courses" / "old.cor";
    // Rewritten on every pass so each case starts from the same old course.
    std::ofstream(old, std::ios::binary | std::ios::trunc) << "the course that was here";
    std::string error;
    save(c.name, &error);
    EXPECT_NE(error.find(c.error_names), std::string::npos) << error;
    EXPECT_EQ(read_file(old), "the course that was here");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root / "courses")) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder.cor", "old.cor"}));  // no partial file beside them
  }
}

// The old file is longer than the new archive and has mode 0600. A smaller size and the default
// new-file mode afterwards show that the save put a new file in its place rather than writing into
// the old one.
TEST_F(CourseWriterTest, ASaveReplacesTheOldCourseWhole) {
  fs::path old = root / "courses" / "old.cor";
  std::ofstream(old, std::ios::binary) << std::string(100000, 'x');  // longer than the new archive
  ::chmod(old.c_str(), 0600);
  slot(0, "a.top", 3);
  save("old.cor");
  ASSERT_TRUE(load_course_archive(old.c_str()));
  EXPECT_EQ(course_table.course_hole_count, 1);
  EXPECT_LT(fs::file_size(old), 100000u);
  // umask can only be read by setting it, so it is set to 0 and restored at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(old).permissions(), static_cast<fs::perms>(0666 & ~mask));  // as a new file
  delete_course_files(1);
}

// The current folder holds a file named like the description, and TMPDIR points at an empty
// private folder. Afterwards the decoy must be unchanged and the private folder empty again.
TEST_F(CourseWriterTest, TheDescriptionNeverTouchesTheCurrentFolder) {
  slot(0, "a.top", 3);
  fs::create_directories(root / "private");
  setenv("TMPDIR", (root / "private").c_str(), 1);
  std::string start = fs::current_path().string();
  fs::current_path(root);
  std::ofstream("course_description_file.cdf") << "someone's own file";
  std::string archive = save("c.cor");
  EXPECT_EQ(read_file(root / "course_description_file.cdf"), "someone's own file");
  // The folder is restored before the later checks, since TearDown removes root.
  fs::current_path(start);
  unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(root / "private"));  // the private description is gone again
  ASSERT_TRUE(load_course_archive(archive.c_str()));
  EXPECT_EQ(course_table.course_hole_count, 1);
}

// Each expected folder must exist afterwards, so a missing courses folder is created by the call.
TEST_F(CourseWriterTest, TheSaveDialogStartsInTheCoursesFolderTheGameReads) {
  struct Case {
    std::vector<const char*> folders, files;
    const char* expected;
  } cases[] = {
      {{}, {}, "courses"},                        // made when missing
      {{"COURSES"}, {}, "COURSES"},               // another spelling serves when it is the only one
      {{"Courses", "courses"}, {}, "courses"},    // the game reads "courses"
      {{}, {"courses.txt", "Courses"}, "courses"},  // files of that name do not count
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh game folder for each case keeps one case's folders from affecting the next.
    fs::path game = root / ("game" + std::to_string(n++));
    fs::create_directories(game);
    for (const char* folder : c.folders) fs::create_directories(game / folder);
    for (const char* file : c.files) std::ofstream(game / file) << "";
    EXPECT_EQ(courses_folder_for_save(game.string()), (game / c.expected).string()) << n;
    EXPECT_TRUE(fs::is_directory(game / c.expected)) << n;
  }
  // An empty game folder gives an empty path.
  EXPECT_EQ(courses_folder_for_save(""), "");
}

// .cor is added unless the name already ends in it, in any case. A dot in a folder name or another
// extension does not count, so course.zip becomes course.zip.cor.
TEST_F(CourseWriterTest, TheExtensionIsAddedWhenMissing) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"/a/b/course", "/a/b/course.cor"},  {"/a/b/course.cor", "/a/b/course.cor"},
               {"/a/b/course.COR", "/a/b/course.COR"}, {"/a.b/course", "/a.b/course.cor"},
               {"/a/b/course.zip", "/a/b/course.zip.cor"}, {"x", "x.cor"}};
  for (const Case& c : cases) EXPECT_EQ(ensure_cor_extension(c.in), c.out);
}
