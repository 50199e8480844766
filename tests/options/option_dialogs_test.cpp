// The three option dialogs in a real window with PUI and the game's start-up widgets: their
// select boxes are driven programmatically and OK or Cancel pressed through the buttons.
#include <gtest/gtest.h>
#include <plib/pu.h>
#include <plib/puAux.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame_loop.h"
#include "core/flow/game_flow.h"
#include "core/hole/hole_model.h"
#include "core/options/option_dialogs.h"
#include "core/options/options_menus.h"
#include "core/flow/score_board.h"
#include "core/play/shot_control.h"
#include "core/settings.h"
#include "failing_test.h"
#include "gl_context.h"
#include "scene/editor_state.h"
#include "scene/view_state.h"

namespace {

using Colour = std::array<float, 4>;

// The static means the window, PUI and the widgets are made only once per process and shared by
// every test; later calls do nothing.
void start_window() {
  static GlWindow* window = [] {
    auto* made = new GlWindow(600, 450);
    puInit();
    load_fonts();
    create_startup_widgets();
    create_menu_bars();
    return made;
  }();
  (void)window;
}

// Reads one of the widget's colour slots, such as PUCOL_FOREGROUND, as red, green, blue and alpha.
Colour colour_of(const puObject* widget, int which) {
  Colour c{};
  widget->getColour(which, &c[0], &c[1], &c[2], &c[3]);
  return c;
}

// A 1e-5 tolerance lets a colour parsed from a text such as "0.9" match the float 0.9f.
void expect_colour(const Colour& got, float r, float g, float b, float a, const char* what) {
  EXPECT_NEAR(got[0], r, 1e-5) << what;
  EXPECT_NEAR(got[1], g, 1e-5) << what;
  EXPECT_NEAR(got[2], b, 1e-5) << what;
  EXPECT_NEAR(got[3], a, 1e-5) << what;
}

// The dialog's one-shot button with this legend, so OK and Cancel are pressed as wired.
puObject* button(puDialogBox* dialog, const char* legend) {
  // The legend is matched only among one-shot children, so a label with the same text is never
  // picked; with no dialog or no match the result is nullptr.
  for (puObject* child = dialog ? dialog->getFirstChild() : nullptr; child; child = child->getNextObject())
    if ((child->getType() & PUCLASS_ONESHOT) && child->getLegend() && std::strcmp(child->getLegend(), legend) == 0)
      return child;
  return nullptr;
}

// The ASSERT only leaves this helper, so the test goes on and its later checks report the problem
// as well.
void press(puDialogBox* dialog, const char* legend) {
  puObject* b = button(dialog, legend);
  ASSERT_NE(b, nullptr) << legend;
  b->invokeCallback();
}

// Every widget the colour scheme's OK reaches: the start-up widgets, the menu bars, and
// one item of a bar (reached only through the children).
std::vector<puObject*> screen_widgets() {
  // Only the first child of the play bar is reached, and only through getFirstChild; it stands for
  // the items inside the bars.
  return {widgets.zoom_out_button,     widgets.zoom_in_button,  widgets.rotate_left_button,
          widgets.rotate_right_button, widgets.putt_button,     widgets.status_frame,
          widgets.tool_indicator,      widgets.hide_menu_button, widgets.editor_menu_bar,
          widgets.play_menu_bar,       widgets.play_menu_bar->getFirstChild()};
}

class OptionDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    start_window();
    // mkdtemp fills in the XXXXXX in place, so pattern holds the name of the new directory
    // afterwards.
    char pattern[] = "/tmp/zembrook-options-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    launch_dir_ = pattern;
    // The working directory is saved so that TearDown can return to it.
    ASSERT_NE(::getcwd(previous_dir_, sizeof previous_dir_), nullptr);
    // The reload and the cursor load read from the (empty) start directory.
    settings.launch_directory = launch_dir_;
    // Sound is off here, so no sound is played during the tests.
    settings.sound_on = 0;
  }
  void TearDown() override {
    // Cancels any dialog a failed test left open, so the next test can open a new one; each is
    // passed a null widget, as the menu calls pass.
    cancel_tile_scheme(nullptr);
    cancel_colour_scheme(nullptr);
    cancel_mouse_cursor(nullptr);
    if (::chdir(previous_dir_) != 0) ADD_FAILURE() << "cannot return to " << previous_dir_;
    // Removes the temporary start directory together with anything the dialogs wrote into it.
    std::system(("rm -rf '" + launch_dir_ + "'").c_str());
  }
  std::string launch_dir_;
  char previous_dir_[4096] = "";
};

TEST_F(OptionDialogs, TileSetOkReloadsWithTheChosenSetAndCancelChangesNothing) {
  std::strcpy(hole_grid.tile_scheme, "Default");
  game_flow.sounds_pending = 0;

  show_tile_scheme_dialog(nullptr);
  puDialogBox* dialog = option_dialogs.tile_dialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(settings.tile_dialog_open, 1);
  // The shared frame, centred in the 600 x 450 window.
  int x = 0, y = 0, w = 0, h = 0;
  dialog->getPosition(&x, &y);
  dialog->getSize(&w, &h);
  // Centred in the 600 x 450 window: (600 - 500) / 2 = 50 and (450 - 350) / 2 = 50.
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 350);
  // Item 0 is the current "Default" scheme, so the box opens at the tile set in use.
  EXPECT_EQ(option_dialogs.tile_box->getCurrentItem(), 0);
  // The menu item again while it is open makes no second dialog.
  show_tile_scheme_dialog(nullptr);
  EXPECT_EQ(option_dialogs.tile_dialog, dialog);

  option_dialogs.tile_box->setCurrentItem(2);  // "Wood"
  press(dialog, "Cancel");
  EXPECT_STREQ(hole_grid.tile_scheme, "Default");
  EXPECT_EQ(game_flow.sounds_pending, 0);
  EXPECT_EQ(settings.tile_dialog_open, 0);
  EXPECT_EQ(option_dialogs.tile_dialog, nullptr);

  show_tile_scheme_dialog(nullptr);
  ASSERT_NE(option_dialogs.tile_dialog, nullptr);
  // Item 3 gives "Electronics", the name OK writes into hole_grid.tile_scheme.
  option_dialogs.tile_box->setCurrentItem(3);
  press(option_dialogs.tile_dialog, "OK");
  EXPECT_STREQ(hole_grid.tile_scheme, "Electronics");
  EXPECT_EQ(game_flow.sounds_pending, 1);  // the reload has the sounds loaded again
  EXPECT_EQ(settings.tile_dialog_open, 0);
  EXPECT_EQ(option_dialogs.tile_dialog, nullptr);
}

TEST_F(OptionDialogs, CursorOkLoadsTheChosenCursorByItsFileNumber) {
  std::strcpy(settings.cursor_name, "Pink");
  show_mouse_cursor_dialog(nullptr);
  ASSERT_NE(option_dialogs.cursor_dialog, nullptr);
  EXPECT_EQ(settings.cursor_dialog_open, 1);
  // A choice made and then cancelled must leave the stored cursor name as it was.
  option_dialogs.cursor_box->setCurrentItem(4);
  press(option_dialogs.cursor_dialog, "Cancel");
  EXPECT_STREQ(settings.cursor_name, "Pink");
  EXPECT_EQ(settings.cursor_dialog_open, 0);

  show_mouse_cursor_dialog(nullptr);
  ASSERT_NE(option_dialogs.cursor_dialog, nullptr);
  option_dialogs.cursor_box->setCurrentItem(1);  // the second item
  press(option_dialogs.cursor_dialog, "OK");
  EXPECT_STREQ(settings.cursor_name, "Bouncin");
  // The file number is not the list position: the second item in the list loads cursor file 5.
  EXPECT_EQ(cursor_number(settings.cursor_name), 5);
  EXPECT_EQ(settings.cursor_dialog_open, 0);
  EXPECT_EQ(option_dialogs.cursor_dialog, nullptr);
}

TEST_F(OptionDialogs, ColourCancelAfterPreviewsRestoresTextsAndLeavesTheScreenAlone) {
  std::strcpy(settings.colour_red, "0.7");
  std::strcpy(settings.colour_green, "0.3");
  std::strcpy(settings.colour_blue, "0.7");
  std::strcpy(settings.colour_alpha, "1.0");
  std::vector<Colour> before;
  // The four colour slots of every screen widget are recorded in loop order, so Cancel can be
  // compared against them slot by slot.
  for (puObject* widget : screen_widgets())
    for (int which : {PUCOL_FOREGROUND, PUCOL_BACKGROUND, PUCOL_LEGEND, PUCOL_LABEL})
      before.push_back(colour_of(widget, which));

  show_colour_scheme_dialog(nullptr);
  OptionDialogWidgets& d = option_dialogs;
  ASSERT_NE(d.colour_dialog, nullptr);
  EXPECT_EQ(settings.colour_dialog_open, 1);
  // Each box's item is its value times ten, so "0.7" opens at item 7 and "0.3" at item 3.
  EXPECT_EQ(d.red_box->getCurrentItem(), 7);
  EXPECT_EQ(d.green_box->getCurrentItem(), 3);
  EXPECT_EQ(d.blue_box->getCurrentItem(), 7);
  EXPECT_EQ(settings.colour_preview_active, 0);  // opening previews nothing

  // A bright scheme, cloaked: the dialog takes it and its labels turn black.
  d.red_box->setCurrentItem(9);
  d.green_box->setCurrentItem(8);
  d.blue_box->setCurrentItem(10);
  d.cloak_button->invokeCallback();
  EXPECT_STREQ(settings.colour_red, "0.9");
  EXPECT_STREQ(settings.colour_green, "0.8");
  EXPECT_STREQ(settings.colour_blue, "1.0");
  EXPECT_STREQ(settings.colour_alpha, "0.6");
  EXPECT_EQ(settings.colour_preview_active, 1);
  expect_colour(colour_of(d.colour_dialog, PUCOL_FOREGROUND), 0.9f, 0.8f, 1.0f, 0.6f, "dialog");
  expect_colour(colour_of(d.cloak_button, PUCOL_FOREGROUND), 0.9f, 0.8f, 1.0f, 0.6f, "a child");
  for (puObject* label : {(puObject*)d.colour_labels[0], (puObject*)d.colour_labels[2], (puObject*)d.cloak_button})
    expect_colour(colour_of(label, PUCOL_LABEL), 0, 0, 0, 0.6f, "label on a bright scheme");

  // A black scheme, de-cloaked: white labels.
  d.red_box->setCurrentItem(0);
  d.green_box->setCurrentItem(0);
  d.blue_box->setCurrentItem(0);
  d.decloak_button->invokeCallback();
  EXPECT_STREQ(settings.colour_alpha, "1.0");
  for (puObject* label : {(puObject*)d.colour_labels[1], (puObject*)d.decloak_button})
    expect_colour(colour_of(label, PUCOL_LABEL), 1, 1, 1, 1, "label on a black scheme");

  // Cancel after two previews must bring back the texts from before the dialog opened and clear
  // the preview flag.
  press(d.colour_dialog, "Cancel");
  EXPECT_STREQ(settings.colour_red, "0.7");
  EXPECT_STREQ(settings.colour_green, "0.3");
  EXPECT_STREQ(settings.colour_blue, "0.7");
  EXPECT_STREQ(settings.colour_alpha, "1.0");
  EXPECT_EQ(settings.colour_preview_active, 0);
  EXPECT_EQ(settings.colour_dialog_open, 0);
  EXPECT_EQ(d.colour_dialog, nullptr);
  // i walks `before` in the same widget and slot order in which it was filled.
  std::size_t i = 0;
  for (puObject* widget : screen_widgets())
    for (int which : {PUCOL_FOREGROUND, PUCOL_BACKGROUND, PUCOL_LEGEND, PUCOL_LABEL}) {
      const Colour& was = before[i++];
      expect_colour(colour_of(widget, which), was[0], was[1], was[2], was[3], "screen widget after Cancel");
    }
}

TEST_F(OptionDialogs, ColourOkGivesTheScreenTheChosenScheme) {
  // Texts out of range in an edited Config.glf start the boxes at the ends of their lists.
  std::strcpy(settings.colour_red, "7.5");
  std::strcpy(settings.colour_green, "nan");
  std::strcpy(settings.colour_blue, "-1");
  std::strcpy(settings.colour_alpha, "1.0");
  show_colour_scheme_dialog(nullptr);
  OptionDialogWidgets& d = option_dialogs;
  ASSERT_NE(d.colour_dialog, nullptr);
  EXPECT_EQ(d.red_box->getCurrentItem(), 10);
  EXPECT_EQ(d.green_box->getCurrentItem(), 0);
  EXPECT_EQ(d.blue_box->getCurrentItem(), 0);

  d.green_box->setCurrentItem(5);
  d.blue_box->setCurrentItem(1);
  // Red is left at item 10 and saved as "1.0"; items 5 and 1 are saved as "0.5" and "0.1".
  press(d.colour_dialog, "OK");
  EXPECT_STREQ(settings.colour_red, "1.0");
  EXPECT_STREQ(settings.colour_green, "0.5");
  EXPECT_STREQ(settings.colour_blue, "0.1");
  EXPECT_EQ(settings.colour_preview_active, 0);
  EXPECT_EQ(settings.colour_dialog_open, 0);
  EXPECT_EQ(d.colour_dialog, nullptr);
  for (puObject* widget : screen_widgets()) {
    ASSERT_NE(widget, nullptr);
    expect_colour(colour_of(widget, PUCOL_FOREGROUND), 1.0f, 0.5f, 0.1f, 1.0f, "screen widget after OK");
  }
  Colour made{};
  // PUI's default scheme is also changed, so widgets made after the OK get the chosen colours as
  // well.
  puGetDefaultColourScheme(&made[0], &made[1], &made[2], &made[3]);
  expect_colour(made, 1.0f, 0.5f, 0.1f, 1.0f, "default scheme for later widgets");
}

// The four view buttons, pressed through their own callbacks, from the start view.
TEST(ViewButtons, ZoomStaysWithinThreeStepsAndTheViewTurnsByQuarters) {
  start_window();
  view = ViewState{};
  struct Press {
    puObject* button;
    const char* name;
    int zoom_level;
    float azimuth;
  };
  puObject* in = widgets.zoom_in_button;
  puObject* out = widgets.zoom_out_button;
  puObject* left = widgets.rotate_left_button;
  puObject* right = widgets.rotate_right_button;
  // Zoom goes from +3 down to -3 and stops at each end; the azimuth starts at 45, each '>' takes
  // off 90 and wraps 45 round to 315, and each '<' adds 90 and wraps 315 round to 45.
  const Press presses[] = {
      {in, "+", 1, 45},   {in, "+", 2, 45},     {in, "+", 3, 45},     {in, "+ at the top", 3, 45},
      {out, "-", 2, 45},  {out, "-", 1, 45},    {out, "-", 0, 45},    {out, "-", -1, 45},
      {out, "-", -2, 45}, {out, "-", -3, 45},   {out, "- at the bottom", -3, 45},
      {right, ">", -3, 315}, {right, ">", -3, 225}, {right, ">", -3, 135}, {right, ">", -3, 45},
      {right, "> past 0", -3, 315}, {left, "<", -3, 45}, {left, "<", -3, 135}, {left, "<", -3, 225},
      {left, "<", -3, 315}, {left, "< past 360", -3, 45},
  };
  int n = 0;
  for (const Press& p : presses) {
    SCOPED_TRACE(std::to_string(n++) + ": " + p.name);
    p.button->setValue(1);  // PUI sets it on the click
    p.button->invokeCallback();
    EXPECT_EQ(view.zoom_level, p.zoom_level);
    // The expected zoom is 1.2 to the power of the level: level 2 gives 1.44, and level -3 gives 1
    // / 1.728, about 0.5787.
    float zoom = 1.0f;
    for (int k = 0; k < p.zoom_level; ++k) zoom *= 1.2f;
    for (int k = 0; k > p.zoom_level; --k) zoom /= 1.2f;
    EXPECT_NEAR(view.view_zoom, zoom, 1e-4);
    // Exact equality is used for the azimuth, since 45 plus or minus multiples of 90 are exact in
    // float.
    EXPECT_EQ(view.view_azimuth, p.azimuth);
    EXPECT_EQ(p.button->getIntegerValue(), 0) << "the button springs back";
  }
  // The view is a shared global, so it is put back for the tests after this one.
  view = ViewState{};
}

// "Hide Menu" hides and shows the bar in use: the play bar with players, else the editor's.
TEST(ViewButtons, TheMenuButtonTogglesTheBarInUse) {
  start_window();
  struct Case {
    int players;
    puMenuBar* bar;
    puMenuBar* other;
  };
  for (const Case& c : {Case{0, widgets.editor_menu_bar, widgets.play_menu_bar},
                        Case{2, widgets.play_menu_bar, widgets.editor_menu_bar}}) {
    SCOPED_TRACE(c.players);
    score_board.player_count = c.players;
    // Both bars start shown, so the test can see that only the bar in use is hidden.
    c.bar->reveal();
    c.other->reveal();
    puObject* button = widgets.hide_menu_button;
    // Starting at 1 means the first toggle sets the value to 0, and the bar is hidden on odd
    // clicks.
    button->setValue(1);
    for (int click = 1; click <= 3; ++click) {
      // Cleared before each click so the check below can see the callback set it again.
      editor.menu_click_guard = 0;
      button->setValue(button->getIntegerValue() ? 0 : 1);  // PUI toggles the button's value
      button->invokeCallback();
      const bool hidden = click % 2 == 1;
      EXPECT_EQ(c.bar->isVisible() == 0, hidden) << "click " << click;
      EXPECT_STREQ(button->getLegend(), hidden ? "Show Menu" : "Hide Menu");
      EXPECT_TRUE(c.other->isVisible()) << "the other bar is left alone";
      EXPECT_EQ(editor.menu_click_guard, 1) << "the click never reaches the game";
    }
    // After three clicks the bar is hidden; one more click shows it again before the next case.
    button->setValue(1);
    button->invokeCallback();
  }
  // Player count and guard are globals; both are put back for the tests after this one.
  score_board.player_count = 0;
  editor.menu_click_guard = 0;
}

// The sound item switches only while the camera is free, and names the next action.
TEST(ViewButtons, TheSoundItemSwitchesOnlyWithAFreeCamera) {
  start_window();
  struct Case {
    int camera_mode, sound_on;
    int sound_after, pending_after;
    const char* item_after;
  };
  // Only camera mode 0 switches sound; turning sound off sets the item to "Sound On " (with its
  // trailing blank), and turning it on also asks for the sounds to be loaded again.
  const Case cases[] = {
      {0, 1, 0, 0, "Sound On "},
      {0, 0, 1, 1, "Sound Off"},
      {1, 1, 1, 0, "unchanged"},
      {1, 0, 0, 0, "unchanged"},
      {3, 1, 1, 0, "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.camera_mode) + " " + std::to_string(c.sound_on));
    shot.camera_mode = c.camera_mode;
    settings.sound_on = c.sound_on;
    game_flow.sounds_pending = 0;
    // "unchanged" is written as a marker, so a case where nothing switched can be told from one
    // where the item text was rewritten.
    std::snprintf(sound_item_text, sizeof sound_item_text, "unchanged");
    toggle_sound(nullptr);
    EXPECT_EQ(settings.sound_on, c.sound_after);
    EXPECT_EQ(game_flow.sounds_pending, c.pending_after);
    EXPECT_STREQ(sound_item_text, c.item_after);
  }
  // Puts back the camera mode, the sound setting and the item text used by the other tests.
  shot.camera_mode = 0;
  settings.sound_on = 0;
  std::snprintf(sound_item_text, sizeof sound_item_text, "Sound On ");
}

}  // namespace

// Run only by this program's exit-status check.
FAILING_TEST_FOR_EXIT_STATUS(OptionDialogs)
