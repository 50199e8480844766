// The Config menu's three option dialogs: tile set, colour scheme and mouse cursor.
// (show_tile_scheme_dialog, show_colour_scheme_dialog and show_mouse_cursor_dialog are
// declared with the menus in options_menus.h.)
#pragma once

class puObject;
class puDialogBox;
class puaSelectBox;
class puText;
class puOneShot;

// The open dialogs and the widgets their callbacks read; null while closed.
struct OptionDialogWidgets {
  puDialogBox* tile_dialog = nullptr;
  puaSelectBox* tile_box = nullptr;

  puDialogBox* colour_dialog = nullptr;
  puaSelectBox* red_box = nullptr;
  puaSelectBox* green_box = nullptr;
  puaSelectBox* blue_box = nullptr;
  puText* colour_labels[3] = {nullptr, nullptr, nullptr};
  puOneShot* decloak_button = nullptr;  // alpha "1.0"
  puOneShot* cloak_button = nullptr;    // alpha "0.6"

  puDialogBox* cursor_dialog = nullptr;
  puaSelectBox* cursor_box = nullptr;
};

extern OptionDialogWidgets option_dialogs;

void apply_tile_scheme(puObject*);
void cancel_tile_scheme(puObject*);
// Called by the colour dialog's three boxes and its two alpha buttons.
void preview_colour_scheme(puObject* caller);
void apply_colour_scheme(puObject*);
void cancel_colour_scheme(puObject*);
void apply_mouse_cursor(puObject*);
void cancel_mouse_cursor(puObject*);
