// The main menu's dialogs: what to do, the players and where to play.
#pragma once

class puDialogBox;
class puInput;
class puaSelectBox;

constexpr int COLOUR_CHOICE_SIZE = 32;

// Each dialog exists from the step that shows it to the button that closes it (null otherwise).
extern puDialogBox* what_to_do_dialog;
extern puDialogBox* players_dialog;
extern puInput* name_inputs[4];
extern puaSelectBox* colour_boxes[4];
// The ball colour each select box showed on the last frame.
extern char colour_choices[4][COLOUR_CHOICE_SIZE];
extern puDialogBox* where_to_play_dialog;
extern bool where_dialog_shown;
