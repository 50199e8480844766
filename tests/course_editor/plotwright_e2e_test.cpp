// Plotwright end to end under its own Xvfb: choose holes, pars and music with the mouse and
// keys, save (the save path comes from PLOTWRIGHT_SAVE_PATH), and load the archive with the
// game's reader.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/hole/course_table.h"
#include "game_driver.h"

namespace fs = std::filesystem;

namespace {

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Drives the dialogs by their template positions: a dialog's pixel size divided by its size
// in dialog units gives the scale, so a control's centre follows from the template.
class PlotwrightSession {
 public:
  PlotwrightSession(const std::string& dir, const std::vector<std::string>& env)
      : program(run_directory() + "/Plotwright", dir, env) {}

  std::vector<std::string> visible(const std::string& title) {
    std::istringstream ids(program.xdotool("search --onlyvisible --name '^" + title + "$'"));
    std::vector<std::string> out;
    for (std::string id; std::getline(ids, id);)
      if (!id.empty()) out.push_back(id);
    return out;
  }
  // A visible window with this title other than `except`, of at least 200 pixels across.
  std::string wait_for_new_window(const std::string& title, const std::string& except, double seconds = 20) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
      for (const std::string& id : visible(title)) {
        if (id == except) continue;
        int w, h;
        size(id, w, h);
        if (w >= 200) return id;
      }
      pause(100);
    }
    return {};
  }
  void size(const std::string& id, int& w, int& h) {
    std::string geometry = program.xdotool("getwindowgeometry " + id);
    w = h = 0;
    std::size_t at = geometry.find("Geometry: ");
    if (at != std::string::npos) std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &w, &h);
  }
  // Clicks at dialog units (x, y) of a dialog `units_w` x `units_h` units large, plus pixels.
  void click_units(const std::string& id, int units_w, int units_h, double x, double y, int dx = 0, int dy = 0) {
    int w, h;
    size(id, w, h);
    int px = static_cast<int>(x * w / units_w) + dx, py = static_cast<int>(y * h / units_h) + dy;
    program.xdotool("mousemove --window " + id + " " + std::to_string(px) + " " + std::to_string(py) + " click 1");
    pause(400);
  }
  void keys(const std::string& id, const std::string& keys) {
    program.xdotool("windowfocus --sync " + id);
    program.xdotool("key " + keys);
    pause(400);
  }
  bool gone(const std::string& id, double seconds = 10, const std::string& title = "Plotwright") {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
      bool shown = false;
      for (const std::string& v : visible(title)) shown = shown || v == id;
      if (!shown) return true;
      pause(100);
    }
    return false;
  }
  // Answers a message box by its caption with a key (Return = the default, Yes or OK) and
  // waits until it has closed.
  bool answer(const std::string& caption, const std::string& key) {
    std::string box = program.wait_for_window(caption, 15);
    if (box.empty()) return false;
    keys(box, key);
    return gone(box, 10, caption);
  }
  // Waits for the par list's pop-up: a narrow, tall window of the program.
  bool wait_for_popup(double seconds = 10) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
      for (const std::string& id : visible("Plotwright")) {
        int w, h;
        size(id, w, h);
        if (w < 200 && h > 100) return true;
      }
      pause(100);
    }
    return false;
  }
  ProgramUnderTest program;
};

// The designer: 397 x 306 dialog units.
constexpr int DW = 397, DH = 306;
void choose_par(PlotwrightSession& s, const std::string& designer, int par) {
  s.click_units(designer, DW, DH, 228 + 21.5, 258 + 7);  // opens the list
  ASSERT_TRUE(s.wait_for_popup());
  std::string keys = "Home";
  for (int i = 1; i < par; ++i) keys += " Down";
  s.program.xdotool("key " + keys + " Return");
  pause(600);
}
void click_first_file(PlotwrightSession& s, const std::string& designer, int list_x) {
  s.click_units(designer, DW, DH, list_x, 110, 20, 9);
}

class PlotwrightProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_directory("plotwright-e2e-");
    ASSERT_FALSE(dir.empty());
    fs::create_directories(fs::path(dir) / "holes");
    fs::create_directories(fs::path(dir) / "music");
    std::ofstream(fs::path(dir) / "holes" / "a.top") << "hole a";
    std::ofstream(fs::path(dir) / "holes" / "b.top") << "hole b";
    std::ofstream(fs::path(dir) / "music" / "x.mid") << "music x";
    std::ofstream(fs::path(dir) / "course_design_directory.cfg") << dir << "/holes*" << dir << "/music*";
    course_table = CourseTable{};
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir;
};

}  // namespace

TEST_F(PlotwrightProgram, DesignsATwoHoleCourseThatTheGameLoads) {
  std::string save_path = dir + "/courses/e2e";  // without ".cor": the writer adds it
  PlotwrightSession s(dir, {"PLOTWRIGHT_SAVE_PATH=" + save_path, "NO_AT_BRIDGE=1"});
  ASSERT_TRUE(s.program.started());
  std::string start = s.program.wait_for_window("Plotwright");
  ASSERT_FALSE(start.empty());
  s.click_units(start, 351, 250, 66 + 28, 228 + 7);  // "&Begin"
  std::string designer = s.wait_for_new_window("Plotwright", start);
  ASSERT_FALSE(designer.empty());

  click_first_file(s, designer, 7);  // hole one: a.top
  choose_par(s, designer, 3);
  s.click_units(designer, DW, DH, 26 + 12, 234 + 5);  // "Hole Two"
  click_first_file(s, designer, 7);  // a.top again: a click on the selected file still picks it
  s.keys(designer, "Down");          // then b.top by key
  choose_par(s, designer, 4);
  click_first_file(s, designer, 173);  // x.mid for hole two

  s.click_units(designer, DW, DH, 319 + 32, 172 + 7);  // "Save Course File"
  ASSERT_TRUE(s.answer("About to save course", "Return"));
  ASSERT_TRUE(s.answer("Golf course file saved", "Return"));

  s.click_units(designer, DW, DH, 326 + 25, 112 + 7);  // "Exit"
  ASSERT_TRUE(s.answer("Confirm exit", "Return"));
  ASSERT_TRUE(s.gone(designer));
  s.click_units(start, 351, 250, 228 + 28, 228 + 7);  // "E&xit"
  EXPECT_EQ(s.program.wait_for_exit(20), 0);

  EXPECT_EQ(read_file(fs::path(dir) / "course_design_directory.cfg"), dir + "/holes*" + dir + "/music*");
  std::string archive = save_path + ".cor";
  ASSERT_TRUE(fs::exists(archive));
  ASSERT_TRUE(load_course_archive(archive.c_str()));
  EXPECT_EQ(read_file(course_table.description_path), "2*3*a.top*NOMIDIFILEPRESENT*4*b.top*x.mid*");
  EXPECT_EQ(course_table.course_hole_count, 2);
  EXPECT_EQ(read_file(course_table.course_hole_path[0]), "hole a");
  EXPECT_EQ(read_file(course_table.course_hole_path[1]), "hole b");
  EXPECT_EQ(read_file(course_table.midi_file[1]), "music x");
  delete_course_files(1);
}

TEST_F(PlotwrightProgram, RefusesZeroHolesAndLeavesOnlyThroughYes) {
  PlotwrightSession s(dir, {"PLOTWRIGHT_SAVE_PATH=", "NO_AT_BRIDGE=1"});
  std::string start = s.program.wait_for_window("Plotwright");
  ASSERT_FALSE(start.empty());
  s.click_units(start, 351, 250, 66 + 28, 228 + 7);
  std::string designer = s.wait_for_new_window("Plotwright", start);
  ASSERT_FALSE(designer.empty());

  s.click_units(designer, DW, DH, 319 + 32, 172 + 7);
  ASSERT_TRUE(s.answer("Zero Holes", "Return"));

  click_first_file(s, designer, 7);
  choose_par(s, designer, 2);
  s.click_units(designer, DW, DH, 319 + 32, 172 + 7);
  ASSERT_TRUE(s.answer("About to save course", "Return"));
  ASSERT_TRUE(s.answer("Save Cancelled", "Return"));  // an empty save path stands for Cancel
  EXPECT_FALSE(fs::exists(fs::path(dir) / "courses" / "Golf_Course_1.cor"));
  EXPECT_TRUE(fs::is_directory(fs::path(dir) / "courses"));

  s.click_units(designer, DW, DH, 326 + 25, 132 + 7);  // "View All"
  std::string values = s.program.wait_for_window("View All Hole Values", 15);
  ASSERT_FALSE(values.empty());
  s.keys(values, "Return");

  s.keys(designer, "Escape");  // Esc asks too; No keeps the dialog
  ASSERT_TRUE(s.answer("Confirm exit", "Escape"));
  pause(500);
  EXPECT_FALSE(s.gone(designer, 1));
  s.program.close_window(designer);  // the close box asks the same question
  ASSERT_TRUE(s.answer("Confirm exit", "Return"));
  EXPECT_TRUE(s.gone(designer));
  s.program.close_window(start);
  EXPECT_EQ(s.program.wait_for_exit(20), 0);
}
