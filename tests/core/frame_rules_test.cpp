// The frame loop's pure rules: status line, winner text, edge pan and when to draw again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame_rules.h"
#include "core/redraw_rule.h"

// Worked: "Bartholom" is cut to six characters, "Bartho", and 120 strokes show as 99; an 8-byte
// buffer keeps only 7 characters plus the terminator, "Bartho ".
TEST(StatusLine, NameIsCutAndStrokesCapped) {
  char text[64];
  format_status_line(text, sizeof text, "Bartholom", 120, 3, 4);
  EXPECT_STREQ(text, "Bartho  99  Hole 3  Par 4");
  format_status_line(text, sizeof text, "Al", 2, 11, 5);
  EXPECT_STREQ(text, "Al  2  Hole 11  Par 5");
  char tiny[8];
  format_status_line(tiny, sizeof tiny, "Bartholomew", 5, 1, 3);
  EXPECT_EQ(std::string(tiny), "Bartho ");
}

// status_legend returns the text the status line should show instead of the hole line, or null
// when the line should keep its current text.
TEST(StatusLine, HoleLineOnlyWhileACourseIsLoaded) {
  const char* line = "Ann  0  Hole 1  Par 3";
  struct Case {
    int hole, hole_count;
    bool waiting;
    const char* expected;  // null: the line keeps what it shows
  } cases[] = {
      {1, 9, false, line},
      {9, 9, false, line},
      {10, 9, false, "Finished Course"},
      {1, 9, true, "Waiting For Opponent"},
      // A joiner whose course has not arrived yet has no finished course.
      {1, 0, false, nullptr},
      {1, 0, true, "Waiting For Opponent"},
  };
  // A hole past hole_count means the course is finished; waiting wins over everything; a
  // hole_count of 0 means no course is loaded.
  for (const Case& c : cases) {
    const char* legend = status_legend(line, c.hole, c.hole_count, c.waiting);
    if (!c.expected)
      EXPECT_EQ(legend, nullptr) << "hole " << c.hole << " of " << c.hole_count;
    else
      EXPECT_STREQ(legend, c.expected) << "hole " << c.hole << " of " << c.hole_count << " waiting " << c.waiting;
  }
}

// Only the first `counted` totals take part, so the trailing zeros never win; fewer than two
// players gives "Good Game.". Worked: {40, 38, 38} has its lowest total, 38, shared, so it is a
// tie, while {36, 38, 38} goes to Ann.
TEST(WinnerText, LowestTotalWinsAndEqualTotalsTie) {
  const char* const names[4] = {"Ann", "Bob", "Cy", "Di"};
  struct Case {
    int counted;
    int totals[4];
    const char* expected;
  } cases[] = {
      {0, {0, 0, 0, 0}, "Good Game."},
      {1, {30, 0, 0, 0}, "Good Game."},
      {2, {30, 30, 0, 0}, "Tie Game!"},
      {2, {31, 30, 0, 0}, "Bob has won the game!"},
      {3, {40, 38, 38, 0}, "Tie Game!"},
      {3, {36, 38, 38, 0}, "Ann has won the game!"},
      {3, {39, 38, 37, 0}, "Cy has won the game!"},
      {4, {40, 41, 42, 39}, "Di has won the game!"},
      {4, {40, 40, 42, 42}, "Tie Game!"},
      {4, {38, 40, 41, 40}, "Ann has won the game!"},
  };
  for (const Case& c : cases) {
    char text[64];
    format_winner_text(text, sizeof text, c.counted, c.totals, names);
    EXPECT_STREQ(text, c.expected) << c.counted << " players, first total " << c.totals[0];
  }
  // A long name never overflows the text.
  const char* const long_names[4] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ", "B", "C", "D"};
  char small[32];
  int totals[4] = {1, 2, 0, 0};
  // The 32-byte buffer holds at most 31 characters and the terminator, so the long name is cut
  // instead of overflowing.
  format_winner_text(small, sizeof small, 2, totals, long_names);
  EXPECT_EQ(std::string(small).size(), 31u);
}

// Window 600 by 450; each active edge moves both target components by 10, with signs set by the
// azimuth. Worked: at 45° the left edge gives (+10, −10) and the top gives (−10, −10), so the
// corner (5, 5) sums to (0, −20).
TEST(EdgePan, EachEdgeMovesByAzimuthAndStaysInBounds) {
  struct Case {
    float azimuth;
    int mouse_x, mouse_y;
    float expected_x, expected_y;
  } cases[] = {
      {45, 5, 200, 10, -10},    {45, 595, 200, -10, 10},  {45, 300, 5, -10, -10},  {45, 300, 445, 10, 10},
      {135, 5, 200, -10, -10},  {135, 595, 200, 10, 10},  {135, 300, 5, -10, 10},  {135, 300, 445, 10, -10},
      {225, 5, 200, -10, 10},   {225, 595, 200, 10, -10}, {225, 300, 5, 10, 10},   {225, 300, 445, -10, -10},
      {315, 5, 200, 10, 10},    {315, 595, 200, -10, -10}, {315, 300, 5, 10, -10}, {315, 300, 445, -10, 10},
      {45, 300, 200, 0, 0},     {45, 5, 5, 0, -20},
  };
  for (const Case& c : cases) {
    float target[3] = {0, 0, 0};
    // The target starts at zero for every case, so the expected values are one frame's step.
    apply_edge_pan(target, c.azimuth, c.mouse_x, c.mouse_y, 600, 450);
    EXPECT_EQ(target[0], c.expected_x) << c.azimuth << " at " << c.mouse_x << "," << c.mouse_y;
    EXPECT_EQ(target[1], c.expected_y) << c.azimuth << " at " << c.mouse_x << "," << c.mouse_y;
  }
}

TEST(EdgePan, ComponentsStopAtTheirLimitsOnTheirOwn) {
  // At 45° the left edge adds 10 to x and takes 10 from y each frame. x goes 1500, 1510, 1520,
  // 1530 and then stops, because 1540 would pass 1536; y keeps falling to −1600, which 200 frames
  // reach.
  float target[3] = {1500, 0, 0};
  for (int frame = 0; frame < 200; ++frame) apply_edge_pan(target, 45, 0, 225, 600, 450);
  EXPECT_EQ(target[0], 1530);  // the next step would pass 1536
  EXPECT_EQ(target[1], -1600);
  // The edge band is under 10 pixels wide: x 9 counts as an edge and 10 does not, and y 441 counts
  // on a 450-high window.
  EXPECT_TRUE(mouse_at_window_edge(9, 200, 600, 450));
  EXPECT_FALSE(mouse_at_window_edge(10, 10, 600, 450));
  EXPECT_TRUE(mouse_at_window_edge(300, 441, 600, 450));
}

// One frame's decision after a history of frames: each its two signatures, what was asked
// of it and what it drew.
TEST(RedrawRule, DrawsWhatChangedWasRequestedOrMovesAndTheAimAloneWhereAllowed) {
  using D = FrameDrawing;
  // Each frame holds its scene and aim signatures, whether input or an uncovered window asked for
  // drawing, whether something moves by itself, whether drawing only the aim is allowed, and the
  // expected result.
  struct Frame {
    std::uint64_t scene, aim;
    bool requested, whole_requested, always, aim_allowed;
    D drawn;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
  };
  const Case cases[] = {
      {"the first frame is drawn whole, a same one not at all",
       {{7, 1, false, false, false, false, D::whole}, {7, 1, false, false, false, false, D::none}}},
      {"a changed scene is drawn whole once",
       {{7, 1, false, false, false, false, D::whole}, {8, 1, false, false, false, true, D::whole},
        {8, 1, false, false, false, true, D::none}}},
      {"a change back is a change too",
       {{7, 1, false, false, false, false, D::whole}, {8, 1, false, false, false, false, D::whole},
        {7, 1, false, false, false, false, D::whole}}},
      {"input draws once",
       {{7, 1, false, false, false, false, D::whole}, {7, 1, true, false, false, false, D::whole},
        {7, 1, false, false, false, false, D::none}}},
      {"what moves by itself is drawn whole every frame",
       {{7, 1, false, false, false, true, D::whole}, {7, 1, false, false, true, true, D::whole},
        {7, 1, false, false, true, true, D::whole}, {7, 1, false, false, false, true, D::none}}},
      {"a moved aim is drawn alone where allowed, else whole",
       {{7, 1, false, false, false, true, D::whole}, {7, 2, false, false, false, true, D::aim_area},
        {7, 2, false, false, false, true, D::none}, {7, 3, false, false, false, false, D::whole}}},
      {"input while aiming draws the aim's area",
       {{7, 1, false, false, false, true, D::whole}, {7, 1, true, false, false, true, D::aim_area},
        {7, 1, false, false, false, true, D::none}}},
      {"a scene change wins over the aim's area",
       {{7, 1, false, false, false, true, D::whole}, {8, 2, true, false, false, true, D::whole}}},
      {"an uncovered window is drawn whole even while aiming",
       {{7, 1, false, false, false, true, D::whole}, {7, 1, false, true, false, true, D::whole},
        {7, 1, false, false, false, true, D::none}}},
  };
  for (const Case& c : cases) {
    // A fresh RedrawState per case, so history carries over only between frames of the same case.
    RedrawState state;
    int n = 0;
    for (const Frame& f : c.frames) {
      // Requests are made before that frame's decision, as input would arrive before drawing.
      if (f.requested) request_redraw(state);
      if (f.whole_requested) request_whole_redraw(state);
      EXPECT_EQ(decide_frame_drawing(state, f.always, f.aim_allowed, f.scene, f.aim), f.drawn)
          << c.name << ", frame " << n;
      ++n;
    }
  }
}

// Once the first frame is drawn whole, REFRESH_FRAMES − 1 frames draw nothing, or only the aim
// area while the aim signature changes every frame, before the next whole drawing; three rounds
// show that the period repeats.
TEST(RedrawRule, APictureIsDrawnWholeAgainEveryRefreshPeriodEvenWhileTheAimMoves) {
  for (bool aiming : {false, true}) {
    RedrawState state;
    ASSERT_EQ(decide_frame_drawing(state, false, aiming, 1, 0), FrameDrawing::whole);
    std::uint64_t aim = 0;
    for (int round = 0; round < 3; ++round) {
      for (int n = 1; n < REFRESH_FRAMES; ++n) {
        if (aiming) ++aim;
        EXPECT_EQ(decide_frame_drawing(state, false, aiming, 1, aim), aiming ? FrameDrawing::aim_area : FrameDrawing::none)
            << n;
      }
      EXPECT_EQ(decide_frame_drawing(state, false, aiming, 1, aim), FrameDrawing::whole) << "round " << round;
    }
  }
}

// add_text must hash the characters present at the call, so a rewritten buffer gives a new value;
// null and empty text must differ; add over an array must include its last element.
TEST(RedrawRule, SignatureHashSeesEveryByteAndTheWholeText) {
  SignatureHash a, b, c;
  char text[8] = "one";
  a.add_text(text);
  std::strcpy(text, "two");  // the same buffer rewritten, as a widget's legend may be
  b.add_text(text);
  EXPECT_NE(a.value(), b.value());
  SignatureHash none, empty;
  none.add_text(nullptr);
  empty.add_text("");
  EXPECT_NE(none.value(), empty.value());
  const int values[3] = {1, 2, 3};
  const int changed[3] = {1, 2, 4};
  // a is reset so it holds only the array, matching c apart from the changed element.
  a = SignatureHash{};
  a.add(values);
  c.add(changed);
  EXPECT_NE(a.value(), c.value());
}
