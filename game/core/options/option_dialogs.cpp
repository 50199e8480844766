// The Config menu's three option dialogs: tile set, colour scheme and mouse cursor.
#include "core/options/option_dialogs.h"

#include <plib/pu.h>
#include <plib/puAux.h>

#include <cstdio>
#include <cstdlib>

#include "core/flow/dialog_text_colour.h"
#include "core/frame_loop.h"
#include "core/hole/hole_model.h"
#include "core/options/option_rules.h"
#include "core/options/options_menus.h"
#include "core/settings.h"

OptionDialogWidgets option_dialogs;

namespace {

// The shared 500 x 350 frame with OK and Cancel; the caller adds its widgets and then
// calls finish_option_dialog.
puDialogBox* open_option_dialog(puCallback ok, puCallback cancel) {
  puDialogBox* dialog = new puDialogBox(settings.window_width / 2 - 250, settings.window_height / 2 - 175);
  new puFrame(0, 0, 500, 350);
  puOneShot* ok_button = new puOneShot(90, 30, 240, 60);
  ok_button->setLegend("OK");
  ok_button->setCallback(ok);
  puOneShot* cancel_button = new puOneShot(260, 30, 410, 60);
  cancel_button->setLegend("Cancel");
  cancel_button->setCallback(cancel);
  return dialog;
}

void finish_option_dialog(puDialogBox* dialog) {
  dialog->close();
  dialog->reveal();
}

void close_option_dialog(puDialogBox*& dialog, int& open_flag) {
  if (dialog) puDeleteObject(dialog);
  dialog = nullptr;
  open_flag = 0;
}

puText* add_label(int x, int y, const char* text) {
  puText* label = new puText(x, y);
  label->setLabel(text);
  dialog_text_colour_rule(label);
  return label;
}

// PUI keeps the list pointer and reads the item under the current index, so the list must
// hold at least one entry and live for the whole run (ours are static).
puaSelectBox* add_select_box(int x1, int y1, int x2, int y2, const char* const* items, int start) {
  if (item_count(items) == 0) return nullptr;
  auto* box = new puaSelectBox(x1, y1, x2, y2, const_cast<char**>(items));
  if (start > 0 && start < item_count(items)) box->setCurrentItem(start);
  return box;
}

// The box's current item, held to its list.
const char* chosen_item(const puaSelectBox* box, const char* const* items) {
  const int count = item_count(items);
  int item = box ? box->getCurrentItem() : 0;
  if (item < 0 || item >= count) item = 0;
  return items[item];
}

void copy_setting(char (&field)[SETTING_TEXT_SIZE], const char* text) {
  std::snprintf(field, sizeof field, "%s", text);
}

void set_colour_scheme(puObject* widget, float r, float g, float b, float a) {
  if (widget) widget->setColourScheme(r, g, b, a);
}

// The label colour rule with the preview's own legend colour in place of zoom_out_button's:
// the previewed scheme shows only inside the dialog.
void preview_label_colour(puObject* label, const puObject* source, float alpha) {
  if (!label) return;
  float legend[4] = {0, 0, 0, 1};
  source->getColour(PUCOL_LEGEND, &legend[0], &legend[1], &legend[2], &legend[3]);
  const float level = legend[0] + legend[1] + legend[2] < 0.2f ? 0.0f : 1.0f;
  label->setColour(PUCOL_LABEL, level, level, level, alpha);
}

float number(const char* text) { return static_cast<float>(std::atof(text)); }

}  // namespace

// --- Tile set ---

void show_tile_scheme_dialog(puObject*) {
  if (settings.tile_dialog_open) return;  // only one of each kind
  OptionDialogWidgets& d = option_dialogs;
  d.tile_dialog = open_option_dialog(apply_tile_scheme, cancel_tile_scheme);
  d.tile_box = add_select_box(160, 160, 350, 190, tile_scheme_items, 0);
  add_label(145, 187, "Select Tile Set Scheme");
  finish_option_dialog(d.tile_dialog);
  settings.tile_dialog_open = 1;
}

void apply_tile_scheme(puObject*) {
  OptionDialogWidgets& d = option_dialogs;
  if (!d.tile_dialog) return;
  std::snprintf(hole_grid.tile_scheme, sizeof hole_grid.tile_scheme, "%s", chosen_item(d.tile_box, tile_scheme_items));
  change_to_new_tile_scheme();
  cancel_tile_scheme(nullptr);
}

void cancel_tile_scheme(puObject*) {
  option_dialogs.tile_box = nullptr;
  close_option_dialog(option_dialogs.tile_dialog, settings.tile_dialog_open);
}

// --- Mouse cursor ---

void show_mouse_cursor_dialog(puObject*) {
  if (settings.cursor_dialog_open) return;
  OptionDialogWidgets& d = option_dialogs;
  d.cursor_dialog = open_option_dialog(apply_mouse_cursor, cancel_mouse_cursor);
  d.cursor_box = add_select_box(160, 160, 350, 190, cursor_items, 0);
  add_label(145, 187, "Select Mouse Cursor");
  finish_option_dialog(d.cursor_dialog);
  settings.cursor_dialog_open = 1;
}

void apply_mouse_cursor(puObject*) {
  OptionDialogWidgets& d = option_dialogs;
  if (!d.cursor_dialog) return;
  copy_setting(settings.cursor_name, chosen_item(d.cursor_box, cursor_items));
  // The list order differs from the file numbers: "Bouncin" is the second item but file 5.
  load_mouse_cursor(cursor_number(settings.cursor_name));
  cancel_mouse_cursor(nullptr);
}

void cancel_mouse_cursor(puObject*) {
  option_dialogs.cursor_box = nullptr;
  close_option_dialog(option_dialogs.cursor_dialog, settings.cursor_dialog_open);
}

// --- Colour scheme ---

void show_colour_scheme_dialog(puObject*) {
  if (settings.colour_dialog_open) return;
  OptionDialogWidgets& d = option_dialogs;
  if (settings.colour_preview_active != 1) {
    copy_setting(settings.saved_red, settings.colour_red);
    copy_setting(settings.saved_green, settings.colour_green);
    copy_setting(settings.saved_blue, settings.colour_blue);
    copy_setting(settings.saved_alpha, settings.colour_alpha);
  }
  d.colour_dialog = open_option_dialog(apply_colour_scheme, cancel_colour_scheme);

  d.decloak_button = new puOneShot(95, 312, 115, 342);
  d.decloak_button->setLegend(">");
  d.decloak_button->setLabel("De-Cloak");
  d.cloak_button = new puOneShot(95, 280, 115, 310);
  d.cloak_button->setLegend(">");
  d.cloak_button->setLabel("Cloak it, Mr. Varnok");
  // Their labels follow the same rule as the texts, from the start and after each preview.
  dialog_text_colour_rule(d.decloak_button);
  dialog_text_colour_rule(d.cloak_button);

  // Each box starts on its colour's item before its callback is set, so opening previews nothing.
  d.red_box = add_select_box(160, 220, 350, 250, colour_items, colour_item_index(settings.colour_red));
  d.green_box = add_select_box(160, 160, 350, 190, colour_items, colour_item_index(settings.colour_green));
  d.blue_box = add_select_box(160, 100, 350, 130, colour_items, colour_item_index(settings.colour_blue));
  d.colour_labels[0] = add_label(132, 255, "Select Red Color Component");
  d.colour_labels[1] = add_label(132, 195, "Select Green Color Component");
  d.colour_labels[2] = add_label(132, 135, "Select Blue Color Component");

  puObject* previewers[] = {d.red_box, d.green_box, d.blue_box, d.decloak_button, d.cloak_button};
  for (puObject* widget : previewers)
    if (widget) widget->setCallback(preview_colour_scheme);

  finish_option_dialog(d.colour_dialog);
  settings.colour_dialog_open = 1;
}

void preview_colour_scheme(puObject* caller) {
  OptionDialogWidgets& d = option_dialogs;
  if (!d.colour_dialog) return;
  if (caller && caller == d.decloak_button) copy_setting(settings.colour_alpha, "1.0");
  if (caller && caller == d.cloak_button) copy_setting(settings.colour_alpha, "0.6");
  copy_setting(settings.colour_red, chosen_item(d.red_box, colour_items));
  copy_setting(settings.colour_green, chosen_item(d.green_box, colour_items));
  copy_setting(settings.colour_blue, chosen_item(d.blue_box, colour_items));

  const float r = number(settings.colour_red), g = number(settings.colour_green);
  const float b = number(settings.colour_blue), a = number(settings.colour_alpha);
  d.colour_dialog->setColourScheme(r, g, b, a);
  puObject* labels[] = {d.colour_labels[0], d.colour_labels[1], d.colour_labels[2], d.decloak_button,
                        d.cloak_button};
  for (puObject* label : labels) preview_label_colour(label, d.colour_dialog, a);
  // A scheme leaves label colours alone, so the labels keep the colour just given.
  d.colour_dialog->setChildColourScheme(PUCLASS_OBJECT | PUCLASS_GROUP, r, g, b, a, TRUE);
  settings.colour_preview_active = 1;
}

void cancel_colour_scheme(puObject*) {
  if (!option_dialogs.colour_dialog) return;  // nothing remembered to restore
  // The previews touched only the dialog and the settings texts: restoring the texts and
  // deleting the dialog leaves the screen as before.
  copy_setting(settings.colour_red, settings.saved_red);
  copy_setting(settings.colour_green, settings.saved_green);
  copy_setting(settings.colour_blue, settings.saved_blue);
  copy_setting(settings.colour_alpha, settings.saved_alpha);
  OptionDialogWidgets& d = option_dialogs;
  d.red_box = d.green_box = d.blue_box = nullptr;
  d.colour_labels[0] = d.colour_labels[1] = d.colour_labels[2] = nullptr;
  d.decloak_button = d.cloak_button = nullptr;
  close_option_dialog(d.colour_dialog, settings.colour_dialog_open);
  settings.colour_preview_active = 0;
}

void apply_colour_scheme(puObject*) {
  OptionDialogWidgets& d = option_dialogs;
  if (!d.colour_dialog) return;
  settings.colour_preview_active = 0;
  copy_setting(settings.colour_red, chosen_item(d.red_box, colour_items));
  copy_setting(settings.colour_green, chosen_item(d.green_box, colour_items));
  copy_setting(settings.colour_blue, chosen_item(d.blue_box, colour_items));
  const float r = number(settings.colour_red), g = number(settings.colour_green);
  const float b = number(settings.colour_blue), a = number(settings.colour_alpha);

  puSetDefaultColourScheme(r, g, b, a);  // for widgets made later
  puObject* startup[] = {widgets.zoom_out_button, widgets.zoom_in_button, widgets.rotate_left_button,
                         widgets.rotate_right_button, widgets.putt_button, widgets.status_frame,
                         widgets.tool_indicator, widgets.hide_menu_button};
  for (puObject* widget : startup) set_colour_scheme(widget, r, g, b, a);
  // The message window's widgets exist only during online play, which does not yet expose
  // them; the default scheme above reaches them when they are made.
  puMenuBar* bars[] = {widgets.editor_menu_bar, widgets.play_menu_bar};
  for (puMenuBar* bar : bars) {
    if (!bar) continue;
    bar->setChildColourScheme(PUCLASS_OBJECT | PUCLASS_GROUP, r, g, b, a, TRUE);
    bar->setColourScheme(r, g, b, a);
  }

  d.red_box = d.green_box = d.blue_box = nullptr;
  d.colour_labels[0] = d.colour_labels[1] = d.colour_labels[2] = nullptr;
  d.decloak_button = d.cloak_button = nullptr;
  close_option_dialog(d.colour_dialog, settings.colour_dialog_open);
}
