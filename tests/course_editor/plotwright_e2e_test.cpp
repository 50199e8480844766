// Plotwright end to end under its own Xvfb: holes, pars and music chosen with the mouse, the
// real save dialog answered with keys, and every archive read back with the game's reader.
// Each step waits for something it can see (a window, a changed part of the dialog, a file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/hole/course_table.h"
#include "failing_test.h"
#include "game_driver.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// The dark pixels of a picture, trimmed to their bounding box: two places that show the same
// text in the same font have the same ink wherever they stand.
struct Ink {
  int width = 0, height = 0;
  std::vector<bool> dark;
  bool empty() const { return width == 0; }
  // Equal sizes and at most one pixel in ten differing: the edges of anti-aliased glyphs fall
  // on either side of the threshold from one widget to another.
  bool operator==(const Ink& other) const {
    if (empty() || other.empty()) return empty() && other.empty();
    if (width != other.width || height != other.height) return false;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < dark.size(); ++i) differing += dark[i] != other.dark[i];
    return differing * 10 <= dark.size();
  }
};
// Shown in a failure as the picture itself.
void PrintTo(const Ink& ink, std::ostream* out) {
  *out << ink.width << "x" << ink.height;
  for (int y = 0; y < ink.height; ++y) {
    *out << "\n";
    for (int x = 0; x < ink.width; ++x) *out << (ink.dark[static_cast<std::size_t>(y * ink.width + x)] ? '#' : '.');
  }
}
Ink ink_of(const Screenshot& shot) {
  auto is_dark = [&](int x, int y) {
    auto p = shot.at(x, y);
    return p[0] + p[1] + p[2] < 3 * 110;
  };
  int left = shot.width, right = -1, top = shot.height, bottom = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (is_dark(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  Ink ink;
  if (right < 0) return ink;
  ink.width = right - left + 1;
  ink.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) ink.dark.push_back(is_dark(x, y));
  return ink;
}

// A rectangle in dialog units.
struct Units {
  double x, y, w, h;
};

// The ink inside `region` of a picture of a dialog `units_w` x `units_h` dialog units large.
Ink ink_at(const Screenshot& shot, int units_w, int units_h, Units region) {
  double sx = static_cast<double>(shot.width) / units_w, sy = static_cast<double>(shot.height) / units_h;
  return ink_of(shot.crop(static_cast<int>(region.x * sx), static_cast<int>(region.y * sy),
                          static_cast<int>(region.w * sx), static_cast<int>(region.h * sy)));
}

// The designer, 397 x 306 dialog units; a dialog's pixel size divided by its size in units
// gives the scale, so every control is found from the template.
constexpr int DW = 397, DH = 306;
constexpr Units HOLE_LIST{7, 110, 137, 78}, MUSIC_LIST{173, 110, 137, 78};
constexpr Units HOLE_TEXT{259, 235, 125, 14}, MUSIC_TEXT{259, 281, 125, 14}, PAR_LIST{228, 258, 43, 14};
constexpr Units CURRENT_VALUES{7, 199, 383, 100};
constexpr Units EXIT{326, 112, 50, 14}, VIEW_ALL{326, 132, 50, 14}, CLEAR_ALL{326, 152, 50, 14};
constexpr Units SAVE{319, 172, 64, 14}, CLEAR_HOLE{290, 210, 50, 14}, CLEAR_MUSIC{290, 255, 50, 14};
Units hole_radio(int slot) {
  static const double column_x[3] = {26, 84, 148};
  return {column_x[slot / 6], 224.0 + 10 * (slot % 6), 40, 10};
}

class Plotwright {
 public:
  // GTK keeps its settings in memory and its recent files in the test's own directory.
  explicit Plotwright(const std::string& dir)
      : program(run_directory() + "/Plotwright", dir,
                {"NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory", "XDG_DATA_HOME=" + dir + "/.xdg",
                 "XDG_CONFIG_HOME=" + dir + "/.xdg", "XDG_CACHE_HOME=" + dir + "/.xdg"}) {}

  // "&Begin" on the start dialog (351 x 250 units) opens the designer.
  bool open_designer() {
    start = program.wait_for_window("Plotwright");
    if (start.empty()) return false;
    click_in(start, 351, 250, {66, 228, 56, 14});
    designer = program.wait_for_new_window("Plotwright", start, 300);
    return !designer.empty() && program.window_size(designer, width, height);
  }
  void click_in(const std::string& window, int units_w, int units_h, Units at, double fx = 0.5, double fy = 0.5) {
    int w, h;
    program.window_size(window, w, h);
    int px = static_cast<int>((at.x + at.w * fx) * w / units_w), py = static_cast<int>((at.y + at.h * fy) * h / units_h);
    program.xdotool("mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py) + " click 1");
  }
  // Does `action` and waits until the designer's `region` has changed.
  bool changes(Units region, const std::function<void()>& action) {
    int x = static_cast<int>(region.x * width / DW), y = static_cast<int>(region.y * height / DH);
    int w = static_cast<int>(region.w * width / DW), h = static_cast<int>(region.h * height / DH);
    return program.wait_for_change(designer, x, y, w, h, action, 15);
  }
  bool click(Units button, Units shows_change) {
    return changes(shows_change, [&] { click_in(designer, DW, DH, button); });
  }
  // The first file of a list; the name appears in the slot's text.
  bool pick_first(Units list, Units text) {
    return click({list.x + 2, list.y + 1, 30, 7}, text);
  }
  // The file the list shows selected (found by its highlight), picked by a click.
  bool pick_selected(Units list, Units text) {
    int x = static_cast<int>(list.x * width / DW), y = static_cast<int>(list.y * height / DH);
    int w = static_cast<int>(list.w * width / DW), h = static_cast<int>(list.h * height / DH);
    Screenshot shot = program.screenshot_window(designer).crop(x, y, w, h);
    int top = -1, bottom = -1, left = -1;
    for (int row = 0; row < shot.height; ++row)
      for (int col = 0; col < shot.width; ++col) {
        auto p = shot.at(col, row);
        if (p[2] > p[0] + 60) {  // the selection's blue
          if (top < 0) top = row, left = col;
          bottom = row;
        }
      }
    if (top < 0) return false;
    return changes(text, [&] {
      program.xdotool("mousemove --window " + designer + " " + std::to_string(x + left + 12) + " " +
                      std::to_string(y + (top + bottom) / 2) + " click 1");
    });
  }
  // Moves the list's selection with a key: the highlight moves.
  bool key_in_list(Units list, const std::string& key) {
    return changes(list, [&] { program.xdotool("windowfocus --sync " + designer + " key " + key); });
  }
  // The text of a name field or of the par list, without its border and its arrow.
  Ink designer_ink(Units field) {
    double share = field.x == PAR_LIST.x ? 0.35 : 1;
    return ink_at(program.screenshot_window(designer), DW, DH, {field.x + 2, field.y + 2, field.w * share - 4, field.h - 4});
  }
  bool choose_hole(int slot) { return click(hole_radio(slot), CURRENT_VALUES); }
  // Opens the par list and chooses `par` (1..9) with the keys.
  bool choose_par(int par) {
    std::string popup;
    bool changed = changes(PAR_LIST, [&] {
      click_in(designer, DW, DH, PAR_LIST);
      auto start_time = std::chrono::steady_clock::now();
      while (popup.empty() && std::chrono::steady_clock::now() - start_time < std::chrono::seconds(15)) {
        for (const std::string& id : program.visible_windows("Plotwright")) {
          int w, h;
          if (id != start && id != designer && program.window_size(id, w, h) && w < 200 && h > 100) popup = id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::string keys = "Home";
      for (int i = 1; i < par; ++i) keys += " Down";
      program.xdotool("key " + keys + " Return");
    });
    return changed && !popup.empty();
  }
  // Answers the window titled `caption` with a key (Return: the default, Yes or OK; Escape:
  // No) until it has closed.
  bool answer(const std::string& caption, const std::string& key) {
    std::string box = program.wait_for_window(caption, 20);
    return !box.empty() && program.answer_until_gone(box, caption, key);
  }
  // Save Course File, Yes to the number of holes, and `name` typed into the save dialog.
  bool save_as(const std::string& name) {
    click_in(designer, DW, DH, SAVE);
    if (!answer("About to save course", "Return")) return false;
    return type_save_name(name);
  }
  bool type_save_name(const std::string& name) {
    std::string dialog = program.wait_for_window("Save Golf Course File", 20);
    if (dialog.empty()) return false;
    program.xdotool("windowfocus --sync " + dialog + " key ctrl+a");
    program.xdotool("type --delay 20 '" + name + "'");
    return program.answer_until_gone(dialog, "Save Golf Course File", "Return");
  }
  // Exit answered Yes, then "E&xit" on the start dialog: the program ends.
  int quit() {
    click_in(designer, DW, DH, EXIT);
    if (!answer("Confirm exit", "Return") || !program.wait_until_gone(designer, "Plotwright")) return -1;
    click_in(start, 351, 250, {228, 228, 56, 14});
    return program.wait_for_exit(20);
  }

  ProgramUnderTest program;
  std::string start, designer;
  int width = 0, height = 0;
};

class PlotwrightProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_directory("plotwright-e2e-");
    ASSERT_FALSE(dir.empty());
    holes = fs::path(dir) / "holes";
    music = fs::path(dir) / "music";
    fs::create_directories(holes);
    fs::create_directories(music);
    std::ofstream(holes / "a.top") << "hole a";
    std::ofstream(holes / "b.top") << "hole b";
    std::ofstream(music / "x.mid") << "music x";
    remember(holes, music);
    course_table = CourseTable{};
  }
  void TearDown() override { fs::remove_all(dir); }
  void remember(const fs::path& hole_folder, const fs::path& music_folder) {
    std::ofstream(fs::path(dir) / "course_design_directory.cfg", std::ios::trunc)
        << hole_folder.string() << "*" << music_folder.string() << "*";
  }
  fs::path course(const std::string& name) { return fs::path(dir) / "courses" / name; }
  // The description of a saved course, read back by the game.
  std::string description_of(const std::string& name) {
    std::string path = course(name).string();
    course_table = CourseTable{};
    if (!fs::exists(path) || !load_course_archive(path.c_str())) return "(no course " + name + ")";
    std::string text = read_file(course_table.description_path);
    delete_course_files(1);
    return text;
  }
  std::string dir;
  fs::path holes, music;
};

}  // namespace

TEST_F(PlotwrightProgram, SavesTheSlotsAndAsksBeforeReplacingACourse) {
  Plotwright p(dir);
  ASSERT_TRUE(p.open_designer());

  // Hole one: a.top by a click; the arrow key moves to b.top without picking it.
  ASSERT_TRUE(p.pick_first(HOLE_LIST, HOLE_TEXT));
  ASSERT_TRUE(p.key_in_list(HOLE_LIST, "Down"));
  ASSERT_TRUE(p.choose_par(3));
  // Hole two: b.top (the selected one) with music.
  ASSERT_TRUE(p.choose_hole(1));
  ASSERT_TRUE(p.pick_selected(HOLE_LIST, HOLE_TEXT));
  ASSERT_TRUE(p.choose_par(4));
  ASSERT_TRUE(p.pick_first(MUSIC_LIST, MUSIC_TEXT));
  // Hole three: a.top at par 2; its music is picked and cleared again.
  ASSERT_TRUE(p.choose_hole(2));
  ASSERT_TRUE(p.pick_first(HOLE_LIST, HOLE_TEXT));
  ASSERT_TRUE(p.choose_par(2));
  ASSERT_TRUE(p.pick_first(MUSIC_LIST, MUSIC_TEXT));
  ASSERT_TRUE(p.click(CLEAR_MUSIC, MUSIC_TEXT));
  // Going back and forth between the slots keeps each slot's values.
  ASSERT_TRUE(p.choose_hole(0));
  ASSERT_TRUE(p.choose_hole(1));
  ASSERT_TRUE(p.choose_hole(2));

  // A name typed without ".cor" is saved with it.
  ASSERT_TRUE(p.save_as("e2e"));
  ASSERT_TRUE(p.answer("Golf course file saved", "Return"));
  const std::string first = "3*3*a.top*NOMIDIFILEPRESENT*4*b.top*x.mid*2*a.top*NOMIDIFILEPRESENT*";
  EXPECT_EQ(description_of("e2e.cor"), first);
  std::string first_bytes = read_file(course("e2e.cor"));

  // Hole two emptied: the next save is of one hole, under the same name typed the same way.
  ASSERT_TRUE(p.choose_hole(1));
  ASSERT_TRUE(p.click(CLEAR_HOLE, HOLE_TEXT));
  ASSERT_TRUE(p.save_as("e2e"));
  ASSERT_TRUE(p.answer("Confirm Save As", "Escape"));  // No: the save dialog comes back
  EXPECT_EQ(read_file(course("e2e.cor")), first_bytes);
  ASSERT_TRUE(p.type_save_name("e2e"));
  ASSERT_TRUE(p.answer("Confirm Save As", "Return"));  // Yes
  ASSERT_TRUE(p.answer("Golf course file saved", "Return"));
  EXPECT_EQ(description_of("e2e.cor"), "1*3*a.top*NOMIDIFILEPRESENT*");
  EXPECT_EQ(entries_of(course("")), std::vector<std::string>{"e2e.cor"});

  EXPECT_EQ(p.quit(), 0);
  EXPECT_EQ(read_file(fs::path(dir) / "course_design_directory.cfg"), holes.string() + "*" + music.string() + "*");
}

TEST_F(PlotwrightProgram, AFailedSaveKeepsTheOldCourseAndSaysSo) {
  fs::create_directories(course(""));
  std::ofstream(course("old.cor")) << "the course that was here";
  Plotwright p(dir);
  ASSERT_TRUE(p.open_designer());
  ASSERT_TRUE(p.pick_first(HOLE_LIST, HOLE_TEXT));
  ASSERT_TRUE(p.choose_par(3));
  fs::remove(holes / "a.top");  // the chosen hole file is gone when the course is written

  ASSERT_TRUE(p.save_as("old"));
  ASSERT_TRUE(p.answer("Confirm Save As", "Return"));
  ASSERT_TRUE(p.answer("Golf course file not saved.", "Return"));
  EXPECT_EQ(read_file(course("old.cor")), "the course that was here");
  EXPECT_EQ(entries_of(course("")), std::vector<std::string>{"old.cor"});  // no half-written file stays beside it
  EXPECT_EQ(p.quit(), 0);
}

TEST_F(PlotwrightProgram, ClearButtonsClearExactlyTheirFields) {
  Plotwright p(dir);
  ASSERT_TRUE(p.open_designer());
  ASSERT_TRUE(p.pick_first(HOLE_LIST, HOLE_TEXT));
  // The par choice as a slot that never had a par shows it.
  const Ink no_par = p.designer_ink(PAR_LIST);
  ASSERT_TRUE(p.choose_par(3));
  ASSERT_TRUE(p.pick_first(MUSIC_LIST, MUSIC_TEXT));
  const Ink three = p.designer_ink(PAR_LIST);
  ASSERT_NE(three, no_par);

  // Clear Music keeps the hole file and the par.
  ASSERT_TRUE(p.click(CLEAR_MUSIC, MUSIC_TEXT));
  EXPECT_EQ(p.designer_ink(PAR_LIST), three) << "Clear Music took the par from the view";
  ASSERT_TRUE(p.save_as("music_cleared"));
  ASSERT_TRUE(p.answer("Golf course file saved", "Return"));
  EXPECT_EQ(description_of("music_cleared.cor"), "1*3*a.top*NOMIDIFILEPRESENT*");

  // Clear Hole takes the file and the par and keeps the music: the par choice shows no par,
  // and with the file picked again the slot still lacks its par.
  ASSERT_TRUE(p.pick_first(MUSIC_LIST, MUSIC_TEXT));
  ASSERT_TRUE(p.click(CLEAR_HOLE, HOLE_TEXT));
  // The fields may be drawn one after another: read the par until it shows no par, or a while.
  Ink par_after_clear = p.designer_ink(PAR_LIST);
  for (int tries = 0; tries < 30 && par_after_clear != no_par; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    par_after_clear = p.designer_ink(PAR_LIST);
  }
  EXPECT_EQ(par_after_clear, no_par) << "Clear Hole left the par showing";
  ASSERT_TRUE(p.pick_first(HOLE_LIST, HOLE_TEXT));
  p.click_in(p.designer, DW, DH, SAVE);
  ASSERT_TRUE(p.answer("Zero Holes", "Return"));
  ASSERT_TRUE(p.choose_par(5));
  ASSERT_TRUE(p.save_as("hole_cleared"));
  ASSERT_TRUE(p.answer("Golf course file saved", "Return"));
  EXPECT_EQ(description_of("hole_cleared.cor"), "1*5*a.top*x.mid*");

  // Clear All empties every slot and goes back to hole one.
  ASSERT_TRUE(p.choose_hole(1));
  ASSERT_TRUE(p.pick_first(HOLE_LIST, HOLE_TEXT));
  ASSERT_TRUE(p.choose_par(2));
  p.click_in(p.designer, DW, DH, CLEAR_ALL);
  ASSERT_TRUE(p.answer("Clear holes", "Return"));
  p.click_in(p.designer, DW, DH, SAVE);
  ASSERT_TRUE(p.answer("Zero Holes", "Return"));
  ASSERT_TRUE(p.pick_first(HOLE_LIST, HOLE_TEXT));  // lands in hole one
  ASSERT_TRUE(p.choose_par(1));
  ASSERT_TRUE(p.save_as("all_cleared"));
  ASSERT_TRUE(p.answer("Golf course file saved", "Return"));
  EXPECT_EQ(description_of("all_cleared.cor"), "1*1*a.top*NOMIDIFILEPRESENT*");  // hole two is empty too
  EXPECT_EQ(p.quit(), 0);
}

TEST_F(PlotwrightProgram, ANonAsciiFolderListsItsFiles) {
  fs::path folder = fs::path(dir) / "Löcher für Grün";
  fs::path tunes = fs::path(dir) / "Musik ♪";
  fs::create_directories(folder);
  fs::create_directories(tunes);
  std::ofstream(folder / "ä.top") << "umlaut hole";
  std::ofstream(tunes / "é.mid") << "accent tune";
  remember(folder, tunes);
  Plotwright p(dir);
  ASSERT_TRUE(p.open_designer());
  ASSERT_TRUE(p.pick_first(HOLE_LIST, HOLE_TEXT));
  ASSERT_TRUE(p.pick_first(MUSIC_LIST, MUSIC_TEXT));
  ASSERT_TRUE(p.choose_par(4));
  ASSERT_TRUE(p.save_as("umlaut"));
  ASSERT_TRUE(p.answer("Golf course file saved", "Return"));
  EXPECT_EQ(description_of("umlaut.cor"), "1*4*ä.top*é.mid*");
  EXPECT_EQ(p.quit(), 0);
  EXPECT_EQ(read_file(fs::path(dir) / "course_design_directory.cfg"), folder.string() + "*" + tunes.string() + "*");
}

TEST_F(PlotwrightProgram, RefusesZeroHolesCancelsAndLeavesOnlyThroughYes) {
  Plotwright p(dir);
  ASSERT_TRUE(p.open_designer());
  p.click_in(p.designer, DW, DH, SAVE);
  ASSERT_TRUE(p.answer("Zero Holes", "Return"));

  ASSERT_TRUE(p.pick_first(HOLE_LIST, HOLE_TEXT));
  ASSERT_TRUE(p.choose_par(2));
  p.click_in(p.designer, DW, DH, SAVE);
  ASSERT_TRUE(p.answer("About to save course", "Return"));
  ASSERT_TRUE(p.answer("Save Golf Course File", "Escape"));
  ASSERT_TRUE(p.answer("Save Cancelled", "Return"));
  EXPECT_TRUE(fs::is_directory(course("")));
  EXPECT_TRUE(fs::is_empty(course("")));

  p.program.xdotool("windowfocus --sync " + p.designer + " key Escape");  // Esc asks too; No keeps the dialog
  ASSERT_TRUE(p.answer("Confirm exit", "Escape"));
  p.click_in(p.designer, DW, DH, VIEW_ALL);  // the designer still answers
  ASSERT_TRUE(p.answer("View All Hole Values", "Return"));
  p.program.close_window(p.designer);  // the close box asks the same question
  ASSERT_TRUE(p.answer("Confirm exit", "Return"));
  EXPECT_TRUE(p.program.wait_until_gone(p.designer, "Plotwright"));
  p.program.close_window(p.start);
  EXPECT_EQ(p.program.wait_for_exit(20), 0);
}


// View All, 389 x 297 dialog units: hole N's value statics, 85 x 8 units each.
struct HoleValueInk {
  Ink par, top, mid;
};
HoleValueInk view_all_values(const Screenshot& shot, int hole) {
  static const double value_x[3] = {46, 165, 284};
  static const double par_y[6] = {21, 64, 109, 154, 198, 241}, top_y[6] = {31, 74, 119, 164, 208, 251},
                      mid_y[6] = {41, 84, 129, 174, 217, 260};
  int column = (hole - 1) / 6, row = (hole - 1) % 6;
  double x = value_x[column];
  return {ink_at(shot, 389, 297, {x, par_y[row], 85, 8}), ink_at(shot, 389, 297, {x, top_y[row], 85, 8}),
          ink_at(shot, 389, 297, {x, mid_y[row], 85, 8})};
}

TEST_F(PlotwrightProgram, ViewAllShowsEachHolesFileMusicAndPar) {
  Plotwright p(dir);
  ASSERT_TRUE(p.open_designer());
  // Hole two: b.top, par 3 and x.mid; hole three: a par only. The designer's own fields show
  // the texts that View All must repeat, in the same font.
  ASSERT_TRUE(p.choose_hole(1));
  ASSERT_TRUE(p.pick_first(HOLE_LIST, HOLE_TEXT));
  ASSERT_TRUE(p.key_in_list(HOLE_LIST, "Down"));
  ASSERT_TRUE(p.pick_selected(HOLE_LIST, HOLE_TEXT));
  ASSERT_TRUE(p.choose_par(3));
  ASSERT_TRUE(p.pick_first(MUSIC_LIST, MUSIC_TEXT));
  Ink b_top = p.designer_ink(HOLE_TEXT), x_mid = p.designer_ink(MUSIC_TEXT), three = p.designer_ink(PAR_LIST);
  ASSERT_TRUE(p.choose_hole(2));
  Ink none = p.designer_ink(HOLE_TEXT);
  ASSERT_TRUE(p.choose_par(7));
  for (const Ink* ink : {&b_top, &x_mid, &three, &none}) ASSERT_FALSE(ink->empty());

  p.click_in(p.designer, DW, DH, VIEW_ALL);
  std::string values = p.program.wait_for_window("View All Hole Values", 20);
  ASSERT_FALSE(values.empty());
  // The dialog may still be drawing when it first shows: read it until two pictures agree.
  Screenshot shot;
  for (int tries = 0; tries < 50; ++tries) {
    Screenshot again = p.program.screenshot_window(values);
    if (again.valid() && again.rgb == shot.rgb) break;
    shot = again;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  HoleValueInk hole_two = view_all_values(shot, 2);
  EXPECT_EQ(hole_two.top, b_top);
  EXPECT_EQ(hole_two.mid, x_mid);
  EXPECT_EQ(hole_two.par, three);
  HoleValueInk hole_three = view_all_values(shot, 3);
  EXPECT_EQ(hole_three.top, none);
  EXPECT_EQ(hole_three.mid, none);
  EXPECT_FALSE(hole_three.par.empty());
  EXPECT_NE(hole_three.par, three);
  // Every untouched slot, in each column, shows " -- " and "(None)" twice.
  HoleValueInk untouched = view_all_values(shot, 1);
  EXPECT_FALSE(untouched.par.empty());
  EXPECT_NE(untouched.par, hole_three.par);
  for (int hole : {1, 4, 6, 7, 12, 13, 18}) {
    HoleValueInk v = view_all_values(shot, hole);
    EXPECT_EQ(v.top, none) << "hole " << hole;
    EXPECT_EQ(v.mid, none) << "hole " << hole;
    EXPECT_EQ(v.par, untouched.par) << "hole " << hole;
  }
  ASSERT_TRUE(p.answer("View All Hole Values", "Return"));
  EXPECT_EQ(p.quit(), 0);
}

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(PlotwrightProgram)
