// The game's course reader: extraction into the temp folder, the course description, deletion,
// failed loads that say why and leave nothing behind, and archives from strangers that try to
// reach outside the temp folder or are too big.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/hole/course_table.h"
#include "platform/message_box.h"
#include "core/flow/score_board.h"
#include "platform/file_dialog.h"
#include "../platform/file_size_limit.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a missing file gives an empty string because the stream fails and
// the iterator starts at its end.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& text) {
  // trunc drops any old content first, so a shorter text leaves no old bytes after it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Every test gets <tmp>/game/courses and an empty course table.
class CourseArchiveTest : public ::testing::Test {
 protected:
  // mkdtemp gives each test its own root, so files left by one test never reach another; the
  // ASSERT stops SetUp if it fails.
  void SetUp() override {
    char pattern[] = "/tmp/course_archive_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    courses = root / "game" / "courses";
    fs::create_directories(courses);
    // temp is only named here, not created; tests that need it present make it themselves, and the
    // loader is expected to make it otherwise.
    temp = courses / "temp";
    // course_table lives outside the fixture, so it is reset to an empty table before every test.
    course_table = CourseTable{};
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failing removal from throwing out of TearDown.
    fs::remove_all(root, ec);
  }
  std::string archive(const std::string& name, const std::vector<FixtureMember>& members) {
    // Archives are written into the courses folder itself, beside where temp will be.
    std::string path = (courses / name).string();
    EXPECT_TRUE(write_fixture_archive(path, members));
    return path;
  }
  // Every file below the test root, relative to it.
  std::vector<std::string> all_files() const {
    std::vector<std::string> files;
    // Directories are left out, so an empty temp folder does not show in the list; sorting makes
    // comparison with expected lists independent of iteration order.
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
  }
  fs::path root, courses, temp;
};

// The hole count, then for each hole its par, hole file and music file, each field ended by *;
// NOMIDIFILEPRESENT marks a hole with no music.
const std::string TWO_HOLES = "2*3*a.top*NOMIDIFILEPRESENT*4*b.top*x.mid*";

}  // namespace

TEST_F(CourseArchiveTest, LoadsTheTwoHoleExampleIntoTheTempFolder) {
  // The stored names carry a Windows drive path and an absolute Unix path; the expected hole paths
  // show that only the last component is kept and placed in temp.
  std::string path = archive("two.cor", {{"course_description_file.cdf", TWO_HOLES},
                                         {"C:\\games\\holes\\a.top", "hole a"},
                                         {"/home/someone/holes/b.top", "hole b"},
                                         {"x.mid", "music"}});
  ASSERT_TRUE(load_course_archive(path.c_str())) << course_load_failure();
  EXPECT_EQ(course_table.course_hole_count, 2);
  // par is indexed from 1, while the hole path and music arrays start at 0.
  EXPECT_EQ(course_table.par[1], 3);
  EXPECT_EQ(course_table.par[2], 4);
  EXPECT_EQ(std::string(course_table.course_hole_path[0]), (temp / "a.top").string());
  EXPECT_EQ(std::string(course_table.course_hole_path[1]), (temp / "b.top").string());
  EXPECT_STREQ(course_table.midi_file[0], "NOMIDIFILEPRESENT");
  EXPECT_EQ(std::string(course_table.midi_file[1]), (temp / "x.mid").string());
  // course_folder is the archive's own folder, not temp.
  EXPECT_EQ(std::string(course_table.course_folder), courses.string());
  EXPECT_EQ(std::string(course_table.description_path), (temp / "course_description_file.cdf").string());
  EXPECT_EQ(read_file(temp / "a.top"), "hole a");
  EXPECT_EQ(read_file(temp / "b.top"), "hole b");
}

TEST_F(CourseArchiveTest, ExtractedFilesCarryTheMemberTimeAndStaleFilesGo) {
  // Pinning TZ to UTC lets the timegm result below be compared with the file time whatever the
  // machine's zone.
  setenv("TZ", "UTC", 1);
  tzset();
  fs::create_directories(temp);
  // Old content longer than the new member shows the extracted file is replaced, not overwritten
  // in place.
  write_file(temp / "a.top", "old content that is longer");
  write_file(temp / "stays.txt", "not named by the course");
  FixtureMember hole{"a.top", "new"};
  // The DOS date fills the high 16 bits: year minus 1980 shifted left 9, month shifted 5, day in
  // the low 5 bits; the DOS time fills the low 16: hour shifted 11, minute shifted 5, and seconds
  // halved because that field counts two-second steps.
  hole.dos_date_time = (static_cast<std::uint32_t>((2024 - 1980) << 9 | 6 << 5 | 15) << 16) | (13 << 11 | 30 << 5 | 20 / 2);
  std::string path = archive("t.cor", {{"course_description_file.cdf", "1*2*a.top*NOMIDIFILEPRESENT*"}, hole});
  ASSERT_TRUE(load_course_archive(path.c_str())) << course_load_failure();
  EXPECT_EQ(read_file(temp / "a.top"), "new");
  EXPECT_FALSE(fs::exists(temp / "stays.txt"));  // left by an earlier load: removed first
  struct stat st;
  ASSERT_EQ(::stat((temp / "a.top").c_str(), &st), 0);
  std::tm expected{};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 5 name the same year and month as the
  // DOS fields above.
  expected.tm_year = 124, expected.tm_mon = 5, expected.tm_mday = 15;
  expected.tm_hour = 13, expected.tm_min = 30, expected.tm_sec = 20;
  EXPECT_EQ(st.st_mtime, timegm(&expected));
}

TEST_F(CourseArchiveTest, HostileMemberNamesStayInsideTheTempFolder) {
  // 300 characters is longer than one file name may be; the expected list shows it cut to 255.
  std::string long_name(300, 'n');
  // Member names climb out with ../ or backslashes, start at the root, or are only dots or a
  // folder, and the description asks for such names too.
  std::string path = archive("evil.cor", {{"course_description_file.cdf", "1*3*../../h.top*..\\..\\m.mid*"},
                                          {"../../e1", "1"},
                                          {"..\\..\\e2", "2"},
                                          {"/abs/e3", "3"},
                                          {"..", "4"},
                                          {".", "5"},
                                          {"folder/", ""},
                                          {"a/../../..", "6"},
                                          {long_name, "7"},
                                          {"../h.top", "hole"},
                                          {"m.mid", "music"}});
  ASSERT_TRUE(load_course_archive(path.c_str())) << course_load_failure();
  // Only the last component survives: ../../e1 becomes e1 and /abs/e3 becomes e3, while the
  // entries that are only dots, a folder, or a/../../.. make no file; ../h.top supplies the h.top
  // the hole needs.
  std::vector<std::string> expected = {"game/courses/evil.cor",
                                       "game/courses/temp/" + std::string(255, 'n'),
                                       "game/courses/temp/course_description_file.cdf",
                                       "game/courses/temp/e1",
                                       "game/courses/temp/e2",
                                       "game/courses/temp/e3",
                                       "game/courses/temp/h.top",
                                       "game/courses/temp/m.mid"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all_files(), expected);
  EXPECT_EQ(std::string(course_table.course_hole_path[0]), (temp / "h.top").string());
  EXPECT_EQ(std::string(course_table.midi_file[0]), (temp / "m.mid").string());

  // Deletion removes the description, hole and music files the table names; the archive and the
  // other extracted members stay.
  delete_course_files(1);
  EXPECT_EQ(all_files().size(), expected.size() - 3);  // only the named files were deleted
  EXPECT_TRUE(fs::exists(root / "game" / "courses" / "evil.cor"));
}

TEST_F(CourseArchiveTest, MusicNamesThatLeadNowherePlayNothing) {
  std::string path = archive("dots.cor", {{"course_description_file.cdf", "2*3*b.top*/*4*b.top*..\\*"}, {"b.top", "b"}});
  ASSERT_TRUE(load_course_archive(path.c_str())) << course_load_failure();
  EXPECT_STREQ(course_table.midi_file[0], "NOMIDIFILEPRESENT");
  EXPECT_STREQ(course_table.midi_file[1], "NOMIDIFILEPRESENT");
  delete_course_files(1);
  EXPECT_TRUE(fs::exists(courses / "dots.cor"));
  // With only named files inside, deletion with 1 empties temp and removes the folder too.
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(CourseArchiveTest, AMemberThatFailsFailsTheLoadAndLeavesNothing) {
  struct Case {
    const char* what;
    // Brace order follows FixtureMember: name, data, bad_crc, patched_method, dos_date_time,
    // stated_size; the third case gives the default time explicitly only to reach stated_size.
    FixtureMember failing;
  } cases[] = {{"bad CRC", {"b.top", "bbbb", true}},
               {"method 12", {"b.top", "bbbb", false, 12}},
               {"shorter than its headers say", {"b.top", "bbbb", false, -1, 0x5A2C6000, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset per case, because a failed load is expected to leave the hole count at 0 and the
    // previous case's table must not hide that.
    course_table = CourseTable{};
    // The damaged member sits between good ones, so both the members extracted before it and those
    // after it are checked.
    std::string path = archive("m.cor", {{"course_description_file.cdf", TWO_HOLES}, {"a.top", "a"}, c.failing,
                                         {"c.top", "c"}, {"x.mid", "x"}});
    EXPECT_FALSE(load_course_archive(path.c_str()));
    EXPECT_EQ(course_table.course_hole_count, 0);
    EXPECT_EQ(course_load_failure(), "its file \"b.top\" is damaged.");
    // Neither the damaged member nor the members before it stay behind.
    EXPECT_EQ(all_files(), std::vector<std::string>{"game/courses/m.cor"});

    // The extractor alone: what came before stays, the failing member never shows up, not
    // even half-written under another name.
    fs::path out = root / "out";
    fs::create_directories(out);
    // Built like an argv: an empty program name, then -eo and the archive path, with 3 as the
    // count.
    const char* args[] = {"", "-eo", path.c_str()};
    UnzipFailure failure;
    // A nonzero return reports the failure, and failure.member names the member that stopped the
    // run.
    EXPECT_NE(run_unzip_tool(3, args, out.c_str(), &failure), 0);
    EXPECT_EQ(failure.member, "b.top");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // The members before b.top remain in the extractor's output, while c.top and x.mid after it do
    // not appear.
    EXPECT_EQ(left, (std::vector<std::string>{"a.top", "course_description_file.cdf"}));
    // Removed so the next case starts with no out folder.
    fs::remove_all(out);
  }
}

TEST_F(CourseArchiveTest, AFullDiskWhileExtractingFailsTheLoadAndLeavesNothing) {
  // 20000 bytes of one letter compress to a small archive but extract to far more than the 4096
  // given to the limit below.
  std::string path = archive("big.cor", {{"course_description_file.cdf", "1*3*a.top*NOMIDIFILEPRESENT*"},
                                         {"a.top", std::string(20000, 'a')}});
  {
    // Declared in its own block so the limit ends before the checks below run.
    ScopedFileSizeLimit full_disk(4096);
    EXPECT_FALSE(load_course_archive(path.c_str()));
  }
  EXPECT_EQ(course_load_failure(),
            "the folder \"" + temp.string() + "\" for its files cannot be made or written (File too large).");
  EXPECT_EQ(all_files(), std::vector<std::string>{"game/courses/big.cor"});
}

TEST_F(CourseArchiveTest, OversizeDescriptionsAreBoundedToTheTables) {
  // 99 holes are claimed and 20 are given; every par is 5 and the no-music marker is written in
  // mixed case.
  std::string fields = "99*";
  for (int i = 0; i < 20; ++i) fields += "5*h" + std::to_string(i) + ".top*nOmIdIfIlEpReSeNt*";
  std::vector<FixtureMember> members{{"course_description_file.cdf", fields}};
  for (int i = 0; i < 20; ++i) members.push_back({"h" + std::to_string(i) + ".top", "x"});
  std::string path = archive("big.cor", members);
  ASSERT_TRUE(load_course_archive(path.c_str())) << course_load_failure();
  // The count is capped at 18, so holes past the 18th are ignored; par[18] is the last par and
  // path[17] the last path.
  EXPECT_EQ(course_table.course_hole_count, 18);
  EXPECT_EQ(course_table.par[18], 5);
  EXPECT_EQ(std::string(course_table.course_hole_path[17]), (temp / "h17.top").string());
  // The mixed-case marker is stored in its upper-case spelling.
  EXPECT_STREQ(course_table.midi_file[17], "NOMIDIFILEPRESENT");

  // A field past 499 characters is cut; a music path past 259 plays nothing.
  course_table = CourseTable{};
  std::string huge(5000, 'z');
  // The first par is 3 followed by 5000 z's and the music name is 5000 z's plus .mid; the expected
  // par of 3 and the missing music show the field is cut and the overlong path dropped.
  path = archive("long.cor", {{"course_description_file.cdf", "2*3" + huge + "*a.top*" + huge + ".mid*4*a.top*x*"},
                              {"a.top", "a"}});
  ASSERT_TRUE(load_course_archive(path.c_str())) << course_load_failure();
  EXPECT_EQ(course_table.course_hole_count, 2);
  EXPECT_EQ(course_table.par[1], 3);
  EXPECT_STREQ(course_table.midi_file[0], "NOMIDIFILEPRESENT");
}

TEST_F(CourseArchiveTest, FailuresNameTheirReasonAndNoStaleCourseIsRead) {
  const std::string huge(300, 'h');
  struct Case {
    const char* what;
    std::vector<FixtureMember> members;  // empty: no archive at all
    std::string bytes;                   // used when not empty: the archive file's content
    std::string reason;
  } cases[] = {
      {"missing archive", {}, "", "it is not a course archive, or it cannot be read."},
      {"not a zip", {}, "this is no archive", "it is not a course archive, or it cannot be read."},
      {"no description", {{"a.top", "a"}}, "", "it holds no course description."},
      {"zero holes", {{"course_description_file.cdf", "0*"}, {"a.top", "a"}}, "", "it holds no playable hole."},
      {"empty description", {{"course_description_file.cdf", ""}}, "", "it holds no playable hole."},
      // A stale gone.top lies in the temp folder: it must not stand in for the missing one.
      {"hole file missing", {{"course_description_file.cdf", "2*3*a.top*NOMIDIFILEPRESENT*3*gone.top*x.mid*"}, {"a.top", "a"}},
       "", "hole 2 needs \"gone.top\", which is not in it."},
      {"hole name leads nowhere", {{"course_description_file.cdf", "1*3*..*NOMIDIFILEPRESENT*"}, {"a.top", "a"}}, "",
       "hole 1 needs \"..\", which is not in it."},
      {"hole name too long for a path", {{"course_description_file.cdf", "1*3*" + huge + "*NOMIDIFILEPRESENT*"}}, "",
       "hole 1 needs \"" + huge + "\", which is not in it."},
  };
  // n gives each case its own archive name, so no case can read an earlier case's file.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A stale course from an earlier load lies in the temp folder.
    fs::create_directories(temp);
    // This stale description and hole are what each case must neither read nor leave behind.
    write_file(temp / "course_description_file.cdf", "1*3*gone.top*NOMIDIFILEPRESENT*");
    write_file(temp / "gone.top", "old");
    course_table = CourseTable{};
    std::string path = (courses / ("f" + std::to_string(n++) + ".cor")).string();
    // Both branches are skipped for the missing-archive case, so no file exists at path at all.
    if (!c.members.empty()) {
      ASSERT_TRUE(write_fixture_archive(path, c.members));
    }
    // Raw bytes replace the archive, making a file that is not a zip.
    if (!c.bytes.empty()) write_file(path, c.bytes);
    EXPECT_FALSE(load_course_archive(path.c_str()));
    EXPECT_EQ(course_table.course_hole_count, 0);
    EXPECT_EQ(course_load_failure(), c.reason);
    // Every failure is expected to empty temp, removing the stale files as well.
    for (const auto& entry : fs::directory_iterator(temp)) ADD_FAILURE() << "left behind: " << entry.path();
  }
}

TEST_F(CourseArchiveTest, ArchivesOverTheLimitsAreRefusedUnopened) {
  // Builds count members: the description, one hole, and count minus 2 extra text files.
  auto members = [](int count) {
    std::vector<FixtureMember> list{{"course_description_file.cdf", "1*3*a.top*NOMIDIFILEPRESENT*"}, {"a.top", "a"}};
    for (int i = 2; i < count; ++i) list.push_back({"extra" + std::to_string(i) + ".txt", "x"});
    return list;
  };
  // 64 members is the most accepted; the 65 below are refused.
  std::string path = archive("full.cor", members(64));
  EXPECT_TRUE(load_course_archive(path.c_str())) << course_load_failure();

  course_table = CourseTable{};
  path = archive("crowded.cor", members(65));
  EXPECT_FALSE(load_course_archive(path.c_str()));
  EXPECT_EQ(course_load_failure(), "it holds more than 64 files.");

  // 16 MB and one byte: a course archive is never near that large.
  path = archive("huge.cor", members(2));
  // resize_file pads the otherwise valid two-member archive with zero bytes up to 16 MB plus one.
  fs::resize_file(path, 16 * 1024 * 1024 + 1);
  EXPECT_FALSE(load_course_archive(path.c_str()));
  EXPECT_EQ(course_load_failure(), "it is larger than 16 MB.");

  // A small archive whose members would fill the disk.
  std::vector<FixtureMember> bomb = members(2);
  // 64 MB plus one byte of zeros deflates to well under 1 MB, as the next assertion checks, so
  // this archive passes the 16 MB check and is refused for what it would extract to.
  bomb.push_back({"zeros.mid", std::string(64 * 1024 * 1024 + 1, '\0')});
  path = archive("bomb.cor", bomb);
  ASSERT_LT(fs::file_size(path), 1024u * 1024u);
  EXPECT_FALSE(load_course_archive(path.c_str()));
  EXPECT_EQ(course_load_failure(), "its files would take more than 64 MB.");
  // Nothing from any refused archive may remain in temp.
  for (const auto& entry : fs::directory_iterator(temp)) ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(CourseArchiveTest, ATempFolderThatCannotBeMadeIsNamedAsTheCause) {
  // A plain file at temp's path makes creating the folder fail with Not a directory.
  write_file(temp, "a file where the folder should be");
  std::string path = archive("t.cor", {{"course_description_file.cdf", "1*3*a.top*NOMIDIFILEPRESENT*"}, {"a.top", "a"}});
  EXPECT_FALSE(load_course_archive(path.c_str()));
  EXPECT_EQ(course_load_failure(),
            "the folder \"" + temp.string() + "\" for its files cannot be made or written (Not a directory).");
  // The file in the way is left untouched.
  EXPECT_EQ(read_file(temp), "a file where the folder should be");
  EXPECT_FALSE(fs::exists(courses / "a.top"));  // never extracted beside the courses instead
}

TEST_F(CourseArchiveTest, NamesMatchWithoutRegardToCase) {
  // The existing TEMP folder is expected to be reused rather than a second temp made, so the paths
  // below use TEMP.
  fs::create_directories(courses / "TEMP");
  std::string path = archive("Case.cor", {{"COURSE_DESCRIPTION_FILE.CDF", "1*2*Hole.TOP*Tune.MID*"},
                                          {"HOLE.top", "h"},
                                          {"tune.mid", "t"}});
  ASSERT_TRUE(load_course_archive(path.c_str())) << course_load_failure();
  // The stored name HOLE.top is used although the description asks for Hole.TOP, and likewise for
  // tune.mid.
  EXPECT_EQ(std::string(course_table.course_hole_path[0]), (courses / "TEMP" / "HOLE.top").string());
  EXPECT_EQ(std::string(course_table.midi_file[0]), (courses / "TEMP" / "tune.mid").string());
  delete_course_files(1);
  EXPECT_FALSE(fs::exists(courses / "TEMP"));
}

TEST_F(CourseArchiveTest, AnArchiveIsAlsoFoundWithZipAppended) {
  std::string path = archive("plain.zip", {{"course_description_file.cdf", "1*2*a.top*NOMIDIFILEPRESENT*"}, {"a.top", "a"}});
  // Strips .zip, so the loader gets a name with no file behind it and is expected to try it with
  // .zip appended.
  std::string without = path.substr(0, path.size() - 4);
  EXPECT_TRUE(load_course_archive(without.c_str()));
  EXPECT_EQ(course_table.course_hole_count, 1);
}

TEST_F(CourseArchiveTest, DeletionRemovesSharedFilesOnceAndKeepsTheFolderWhenAsked) {
  // Both holes name a.top, so deletion meets the same file twice.
  std::string path = archive("s.cor", {{"course_description_file.cdf", "2*3*a.top*NOMIDIFILEPRESENT*4*a.top*x.mid*"},
                                       {"a.top", "a"},
                                       {"x.mid", "x"}});
  ASSERT_TRUE(load_course_archive(path.c_str())) << course_load_failure();
  EXPECT_STREQ(course_table.course_hole_path[0], course_table.course_hole_path[1]);
  write_file(temp / "other.txt", "kept");
  delete_course_files(1);
  // a.top, x.mid and the description are gone; other.txt was not named, so it stays, and temp
  // stays with it.
  EXPECT_EQ(all_files(), (std::vector<std::string>{"game/courses/s.cor", "game/courses/temp/other.txt"}));
  fs::remove(temp / "other.txt");
  delete_course_files(0);  // nothing named is left; the folder stays with remove_folder 0
  EXPECT_TRUE(fs::exists(temp));

  // A table of 0 holes deletes nothing.
  ASSERT_TRUE(load_course_archive(path.c_str())) << course_load_failure();
  // Zeroing the count after a load checks that deletion goes by the count, not by the paths still
  // in the table.
  course_table.course_hole_count = 0;
  delete_course_files(1);
  EXPECT_TRUE(fs::exists(temp / "a.top"));
  EXPECT_TRUE(fs::exists(temp / "course_description_file.cdf"));
}

namespace {
// Records the dialog's arguments and answers with answer, or reports a cancel when answer is
// empty.
class AnswerService : public FileDialogService {
 public:
  std::string answer, title, folder, pattern;
  bool choose(bool save, const char* t, const char* f, const char* p, char* out, std::size_t size) override {
    title = t, folder = f, pattern = p;
    if (answer.empty()) return false;
    // snprintf bounds the copy to size and ends it with a terminator.
    std::snprintf(out, size, "%s", answer.c_str());
    return true;
  }
};
}  // namespace

TEST_F(CourseArchiveTest, TheCourseDialogsLoadOrOnlyRememberTheChosenFile) {
  std::string path = archive("d.cor", {{"course_description_file.cdf", "1*2*a.top*NOMIDIFILEPRESENT*"}, {"a.top", "a"}});
  fs::path game = root / "game";
  fs::remove_all(courses / "temp");
  std::string start = fs::current_path().string();
  // The dialogs run from the game folder, so the courses folder is found relative to it; the start
  // folder is restored at the end.
  fs::current_path(game);
  AnswerService service;
  set_file_dialog_service(&service);
  // Emptied so the cancel below can be shown to leave it unchanged.
  current_file_path[0] = '\0';

  // Return codes as this test expects them: 1 for a cancel, 0 for a loaded course, -1 for a failed
  // load.
  EXPECT_EQ(choose_and_load_course(), 1);  // cancelled: nothing changes
  EXPECT_EQ(service.title, "Load Course File");
  EXPECT_EQ(service.pattern, "Course files (*.cor)|*.cor");
  EXPECT_STREQ(current_file_path, "");

  service.answer = path;
  // A stale hole number that a successful load is expected to reset to 1.
  score_board.current_hole = 7;
  EXPECT_EQ(choose_and_load_course(), 0);
  EXPECT_EQ(course_table.course_hole_count, 1);
  EXPECT_EQ(score_board.current_hole, 1);
  EXPECT_EQ(std::string(current_file_path), path);

  service.answer = (courses / "none.cor").string();
  // Collects each message box text instead of showing it.
  struct Recorder : MessageBoxService {
    std::vector<std::string> shown;
    void show(const char* text, const char*) override { shown.push_back(text); }
  } boxes;
  set_message_box_service(&boxes);
  EXPECT_EQ(choose_and_load_course(), -1);
  // Cleared right away so no later call reaches the local recorder.
  set_message_box_service(nullptr);
  // The player is told, and why.
  EXPECT_EQ(boxes.shown, std::vector<std::string>{
                             "The course file could not be loaded: it is not a course archive, or it cannot be read."});
  EXPECT_EQ(course_table.course_hole_count, 0);
  EXPECT_FALSE(fs::exists(temp / "a.top"));  // the old course was deleted first

  course_table = CourseTable{};
  service.answer = path;
  // Same service, with its own title; choosing a file returns 0.
  EXPECT_EQ(choose_online_course_file(), 0);
  EXPECT_EQ(service.title, "Load 2-Player Online Course File");
  EXPECT_EQ(std::string(current_file_path), path);
  EXPECT_EQ(course_table.course_hole_count, 0);  // it loads nothing

  fs::remove_all(courses);
  service.answer.clear();
  EXPECT_EQ(choose_online_course_file(), 1);
  EXPECT_TRUE(fs::is_directory(game / "courses"));  // the dialog makes sure the folder exists
  // Unset so no other test calls into this local service.
  set_file_dialog_service(nullptr);
  fs::current_path(start);
}
