// The hole editor's Edit menu: choosing a tool, the tool indicator and the notice that
// oscillating blocks stay still online.
#include <plib/pu.h>

#include "core/flow/dialog_text_colour.h"
#include "core/frame_loop.h"
#include "core/settings.h"
#include "scene/editor_rules.h"
#include "scene/editor_state.h"

// The one editor state for the run; it starts with no tool, no stored click and the cursor off the
// grid.
EditorState editor;

namespace {

// Null whenever no notice is open; online_blocks_notice_open reports exactly this.
puDialogBox* online_blocks_notice = nullptr;

// The tool indicator shows the item's text; the legend must outlive the call, so callers
// pass literals.
void choose_tool(int tool, const char* legend) {
  editor.tool = tool;
  editor.menu_click_guard = 1;
  // Without an indicator widget the tool is still chosen; only the legend and visibility are
  // skipped.
  if (!widgets.tool_indicator) return;
  widgets.tool_indicator->setLegend(legend);
  if (tool == TOOL_NOTHING) widgets.tool_indicator->hide();
  else widgets.tool_indicator->reveal();
}

}  // namespace

void show_online_blocks_notice() {
  // Any earlier notice is deleted first, so choosing the tool again never stacks two dialogs.
  close_online_blocks_notice();
  // Centres the 500 by 150 box: an 800 by 600 window puts its corner at (150, 225).
  online_blocks_notice = new puDialogBox(settings.window_width / 2 - 250, settings.window_height / 2 - 75);
  new puFrame(0, 0, 500, 150);
  puText* text = new puText(45, 110);
  text->setLabel(
      "Blocks will not move or oscillate online.\n\nUse only for local courses.\n\n"
      "They will only remain at base level online.");
  dialog_text_colour_rule(text);
  puOneShot* ok = new puOneShot(210, 10, 290, 30);
  ok->setLegend("OK");
  ok->setCallback(close_online_blocks_notice);
  // Ends the dialog's widget group, so widgets created later are not added to this box.
  online_blocks_notice->close();
  online_blocks_notice->reveal();
}

void close_online_blocks_notice(puObject*) {
  if (online_blocks_notice) puDeleteObject(online_blocks_notice);
  // Resetting the pointer makes a second close do nothing.
  online_blocks_notice = nullptr;
}

bool online_blocks_notice_open() { return online_blocks_notice != nullptr; }

void on_tool_nothing(puObject*) { choose_tool(TOOL_NOTHING, "NOTHING"); }
void on_tool_blocks(puObject*) { choose_tool(TOOL_BLOCKS, "Blocks"); }
void on_tool_railings(puObject*) { choose_tool(TOOL_RAILINGS, "Railings / Holes"); }
void on_tool_conveyor_belts(puObject*) { choose_tool(TOOL_CONVEYOR_BELTS, "Conveyor Belts"); }
void on_tool_oscillating_blocks(puObject*) {
  show_online_blocks_notice();
  choose_tool(TOOL_OSCILLATING_BLOCKS, "Oscillating Blocks");
}
void on_tool_place_ball(puObject*) { choose_tool(TOOL_PLACE_BALL, "Place Ball"); }
void on_tool_warp_zones(puObject*) { choose_tool(TOOL_WARP_ZONES, "Warp Zones"); }
void on_tool_water(puObject*) { choose_tool(TOOL_WATER, "Water"); }
void on_tool_sand(puObject*) { choose_tool(TOOL_SAND, "Sand"); }
void on_tool_bumpers(puObject*) { choose_tool(TOOL_BUMPERS, "Bumpers"); }
