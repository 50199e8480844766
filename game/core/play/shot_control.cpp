// Shot control: aiming, taking the shot, the Putt button and the play menu's dialogs.
#include "core/play/shot_control.h"

#include <GL/gl.h>
#include <plib/pu.h>
#include <plib/puAux.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/physics/ball_contacts.h"
#include "core/hole/course_table.h"
#include "core/flow/dialog_text_colour.h"
#include "core/frame_loop.h"
#include "core/flow/game_flow.h"
#include "core/physics/hole_geometry.h"
#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/settings.h"
#include "online/message_window.h"
#include "online/net_state.h"
#include "scene/view_state.h"

ShotControl shot;

namespace {

puDialogBox* pick_up_dialog = nullptr;
puDialogBox* goto_dialog = nullptr;
puaSelectBox* goto_select_box = nullptr;
char** goto_list = nullptr;

// A 500 x 150 dialog centred in the window, with its message; the caller adds buttons.
puDialogBox* open_small_dialog(const char* message, int text_x, int text_y) {
  // With the default 600 x 450 window the dialog's corner lands at (50, 150), so the 500 x 150
  // frame sits centred.
  puDialogBox* dialog = new puDialogBox(settings.window_width / 2 - 250, settings.window_height / 2 - 75);
  // In PUI, widgets created while a group is open join it, so this frame, the text and the buttons
  // added later all belong to the dialog until finish_dialog closes it.
  new puFrame(0, 0, 500, 150);
  puText* text = new puText(text_x, text_y);
  text->setLabel(message);
  dialog_text_colour_rule(text);
  return dialog;
}

void add_dialog_button(int x, const char* legend, puCallback callback) {
  // Each button is 80 x 20 at the bottom; at x 210 one button spans 210..290 and is centred in the
  // 500-wide frame, while 150 and 270 leave 150 on each side for a pair.
  puOneShot* button = new puOneShot(x, 10, x + 80, 30);
  button->setLegend(legend);
  button->setCallback(callback);
}

void finish_dialog(puDialogBox* dialog) {
  // close() must come after the last add_dialog_button, or later widgets would not join this
  // dialog; reveal() then shows it.
  dialog->close();
  dialog->reveal();
}

void delete_dialog(puDialogBox*& dialog) {
  // The pointer is taken by reference and cleared, so a second call for the same dialog deletes
  // nothing.
  if (dialog) puDeleteObject(dialog);
  dialog = nullptr;
}

// A shot of power 0 strikes nothing: aiming ends as with a second Putt press, and when it
// was this player's own click the opponent hears that the putt stopped, so the turn stays
// playable on both sides.
void abandon_shot_without_power() {
  {
    SessionLock lock;
    shot.aim_toggle_count = 0;
    shot.aim_power = 0;
    shot.stroke_power = 0;
    shot.shot_state = 0;
    shot.camera_mode = 0;
    peer_traffic.send_aim_updates = 0;
    peer_traffic.send_shot = 0;
    // shot_clicked is read under the lock because the network thread clears it;
    // announce_stopped_putting runs after this block because it takes SessionLock itself.
    if (!shot_clicked) return;
  }
  announce_stopped_putting();
}

bool ball_is_parked(int ball) {
  // Balls are indexed from 0; an index outside the table or a ball without a geom counts as not
  // parked.
  if (ball < 0 || ball >= BALL_COUNT || !physics.ball_geom[ball]) return false;
  const dReal* position = dGeomGetPosition(physics.ball_geom[ball]);
  // Parked means the ODE position's height (index 2) is above PARK_HEIGHT.
  return static_cast<float>(position[2]) > PARK_HEIGHT;
}

// For the online trace: the Putt button's inputs and what the rule made of them, each time any
// of it changes while online (and once more when the game stops being online).
void trace_putt_inputs(const PuttButtonInputs& in, bool shown) {
  static PuttButtonInputs last;
  // The role is copied here because in.session_role points into update_putt_button's stack buffer,
  // which is gone after the call.
  static char last_role[sizeof net_link.session_role] = "";
  static bool last_shown = false;
  const bool same = in.online_game == last.online_game && in.putt_in_progress == last.putt_in_progress &&
                    in.shot_state == last.shot_state && in.ball_ready == last.ball_ready &&
                    in.putt_pressed == last.putt_pressed && in.current_player == last.current_player &&
                    std::strcmp(in.session_role, last_role) == 0 &&
                    in.ready_with_course_received == last.ready_with_course_received &&
                    in.ready_to_go_received == last.ready_to_go_received && in.players_known == last.players_known &&
                    shown == last_shown;
  // Nothing is traced while the game is offline and was offline last time, so leaving online play
  // gives exactly one more line.
  if (same || (!in.online_game && !last.online_game)) return;
  char line[320];
  std::snprintf(line, sizeof line,
                "online %d, role %s, current player %d, putt in progress %d, shot state %d, ball ready %d, "
                "putt pressed %d, ready with course %d, ready to go %d, players known %d: button %s\n",
                in.online_game, in.session_role, in.current_player, in.putt_in_progress, in.shot_state, in.ball_ready,
                in.putt_pressed, in.ready_with_course_received, in.ready_to_go_received, in.players_known,
                shown ? "shown" : "hidden");
  trace_online("putt", line);
  last = in;
  std::snprintf(last_role, sizeof last_role, "%s", in.session_role);
  last.session_role = last_role;
  last_shown = shown;
}

}  // namespace

// The first SHOT_TOGGLE_AIM takes aim_toggle_count to 1 and starts aiming; the second takes it to
// 2, and the block below resets everything to idle.
void control_shot(int mode) {
  if (mode == SHOT_TOGGLE_AIM) {
    ++shot.aim_toggle_count;
    if (shot.aim_toggle_count == 1) {
      // The hole as edited becomes the hole played.
      build_hole_geometry();
      shot.camera_mode = 1;
      shot.shot_state = 1;
    } else {
      shot.camera_mode = 0;
    }
  }
  if (shot.aim_toggle_count > 1) {
    shot.aim_toggle_count = 0;
    shot.aim_power = 0;
    shot.stroke_power = 0;
    shot.shot_state = 0;
  }
  // Only while aiming (count 1) does any mode go on; for example, SHOT_TAKE while idle does
  // nothing.
  if (shot.aim_toggle_count != 1) return;

  {
    SessionLock lock;
    // The angle and power are brought back into range on every call while aiming, under the lock,
    // because the network thread writes them too.
    shot.aim_angle = wrap_aim_angle(shot.aim_angle);
    shot.aim_power = hold_aim_power(shot.aim_power);
  }
  if (mode != SHOT_TAKE) return;

  shot.shot_angle = shot.aim_angle;
  shot.stroke_power = shot.aim_power;
  {
    SessionLock lock;
    // putt_in_progress 1 keeps putt_button_wanted false for the whole stroke.
    shot.putt_in_progress = 1;
    turn.putt_settle_count = 0;
  }
  {
    SessionLock lock;  // the opponent's first aim clears shot_clicked on the network thread
    if (shot_clicked) peer_traffic.shot_power = shot.stroke_power;
  }
  {
    SessionLock lock;
    // While online and the opponent aims, their power is used instead, clamped because it came
    // over the network: 70 becomes 54, NaN becomes 0.
    if (net_link.online_game && peer_traffic.remote_aiming) shot.stroke_power = hold_aim_power(peer_traffic.shot_power);
  }
  if (shot.stroke_power == 0) {
    abandon_shot_without_power();
    return;
  }
  SessionLock lock;
  // Aim updates stop and the shot is flagged for sending; shot_state 2 also keeps the Putt button
  // hidden.
  peer_traffic.send_aim_updates = 0;
  peer_traffic.send_shot = 1;
  shot.shot_state = 2;
}

void press_putt_button(puObject*) {
  {
    SessionLock lock;
    // Aim updates are switched on before aiming starts, so the first aim values are sent.
    peer_traffic.send_aim_updates = 1;
  }
  control_shot(SHOT_TOGGLE_AIM);
  if (widgets.putt_button && widgets.putt_button->isVisible()) widgets.putt_button->hide();
  SessionLock lock;
  shot.putt_pressed = 1;
  // Clearing ready_to_go_received keeps the online button rule false until
  // clear_turn_exchange_flags sets it back to 1.
  peer_traffic.ready_to_go_received = 0;
  shot.putt_in_progress = 1;
  turn.putt_settle_count = 0;
}

void start_aiming() {
  control_shot(SHOT_TOGGLE_AIM);
  if (widgets.putt_button && widgets.putt_button->isVisible()) widgets.putt_button->hide();
  // Unlike press_putt_button, it sets no network flags and leaves putt_in_progress alone.
  shot.putt_pressed = 1;
}

void take_shot() {
  control_shot(SHOT_TAKE);
  // The Putt button still stays hidden afterwards, because control_shot left putt_in_progress at
  // 1.
  shot.putt_pressed = 0;
}

void clear_turn_exchange_flags() {
  SessionLock lock;
  shot.putt_pressed = 0;
  peer_traffic.remote_aiming = 0;
  peer_traffic.send_aim_updates = 0;
  // ready_to_go_received 1 is one of the conditions the online Putt button rule needs.
  peer_traffic.ready_to_go_received = 1;
  peer_traffic.send_ready_to_go = 1;
  peer_traffic.remote_shot_received = 0;
  peer_traffic.send_shot = 0;
  shot_clicked = false;
}

void announce_stopped_putting() {
  {
    SessionLock lock;
    peer_traffic.send_stopped_putting = 1;
  }
  clear_turn_exchange_flags();
}

void cancel_shot() {
  // From aiming (count 1), this toggle takes the count to 2, which control_shot turns into an idle
  // reset.
  control_shot(SHOT_TOGGLE_AIM);
  clear_turn_exchange_flags();
}

void update_putt_button() {
  int player = score_board.current_player;
  // Players count from 1 and balls from 0, so player 2's ball is index 1.
  if (player >= 1 && player <= MAX_PLAYERS && score_board.holed_out[player - 1] != 1 && ball_is_parked(player - 1)) {
    // The putt of a player whose ball still waits for the tee counts as in progress.
    SessionLock lock;
    shot.putt_in_progress = 1;
    turn.putt_settle_count = 0;
  }

  // GL enable bits and both matrices are saved here and restored at the end, so this step leaves
  // the frame's GL state as it found it.
  glPushAttrib(GL_ENABLE_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  if (widgets.putt_button) {
    PuttButtonInputs in;
    char role[sizeof net_link.session_role];
    {
      SessionLock lock;
      std::memcpy(role, net_link.session_role, sizeof role);
      role[sizeof role - 1] = '\0';
      in.online_game = net_link.online_game;
      in.putt_in_progress = shot.putt_in_progress;
      in.shot_state = shot.shot_state;
      in.ball_ready = shot.ball_ready;
      in.putt_pressed = shot.putt_pressed;
      in.current_player = score_board.current_player;
      in.session_role = role;
      in.ready_with_course_received = peer_traffic.ready_with_course_received;
      in.ready_to_go_received = peer_traffic.ready_to_go_received;
      in.players_known = peer_traffic.players_known;
    }
    bool visible = widgets.putt_button->isVisible() != 0;
    // For example, offline with putt_in_progress 0 the button is wanted; with a value of 2 it only
    // keeps its current visibility.
    bool wanted = putt_button_wanted(in, visible);
    if (wanted && !visible) widgets.putt_button->reveal();
    if (!wanted && visible) widgets.putt_button->hide();
    if (online_trace_enabled) trace_putt_inputs(in, wanted);
  }

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  // Leaves the current colour at light grey (192 of 255 per channel) for what draws next.
  glColor3ub(192, 192, 192);
}

void show_pick_up_dialog(puObject*) {
  // Past the course's last hole there is nothing to pick up, so the dialog counts as closed again
  // at once.
  game_flow.pick_up_open = 1;
  if (score_board.current_hole > course_table.course_hole_count) {
    game_flow.pick_up_open = 0;
    return;
  }
  delete_dialog(pick_up_dialog);
  bool putt_hidden = !widgets.putt_button || !widgets.putt_button->isVisible();
  // Online with the Putt button hidden, it is not this player's turn to putt, so only a notice
  // with OK appears.
  if (net_link.online_chosen && putt_hidden) {
    pick_up_dialog = open_small_dialog(
        "Can't pick up opponents ball while online,\n\n  Or your ball if not ready to putt.", 17, 100);
    add_dialog_button(210, "OK", cancel_pick_up);
  } else {
    pick_up_dialog = open_small_dialog(
        "    Would you like to pick up your ball?\n\n(This will give you 12 strokes for this hole)", 17, 100);
    add_dialog_button(150, "Yes", confirm_pick_up);
    add_dialog_button(270, "Cancel", cancel_pick_up);
  }
  finish_dialog(pick_up_dialog);
}

void confirm_pick_up(puObject*) {
  // The opponent is told only when online and this player's Putt button is showing; offline the
  // ball is simply picked up.
  if (net_link.online_chosen && widgets.putt_button && widgets.putt_button->isVisible()) {
    SessionLock lock;
    peer_traffic.send_pick_up_ball = 1;
  }
  pick_up_ball();
  game_flow.pick_up_open = 0;
  delete_dialog(pick_up_dialog);
}

void cancel_pick_up(puObject*) {
  game_flow.pick_up_open = 0;
  delete_dialog(pick_up_dialog);
}

void show_goto_hole_dialog(puObject*) {
  // goto_state goes from 0 to 1 when the offline dialog opens; cancel puts it back to 0 and
  // confirm sets it to 2.
  if (!net_link.online_chosen && game_flow.goto_state == 0) game_flow.goto_state = 1;
  // Open in both forms, so Esc and the resize handler know about the online one too.
  game_flow.goto_open = 1;
  // Any earlier dialog goes first, and the pointers are cleared so that no stale select box is
  // read.
  delete_dialog(goto_dialog);
  goto_select_box = nullptr;
  goto_list = nullptr;
  if (net_link.online_chosen) {
    goto_dialog = open_small_dialog(" Can't Go To hole while playing online....", 45, 110);
    add_dialog_button(215, "OK", confirm_goto_hole);
  } else {
    goto_dialog = open_small_dialog(
        "  Select the hole you would like to go to.\n(Going to a hole leaves the current game)", 45, 110);
    goto_list = goto_hole_list(course_table.course_hole_count);
    // Without a course there is nothing to choose from, so no select box.
    if (goto_list) goto_select_box = new puaSelectBox(100, 50, 400, 80, goto_list);
    add_dialog_button(150, "OK", confirm_goto_hole);
    add_dialog_button(270, "Cancel", cancel_goto_hole);
  }
  finish_dialog(goto_dialog);
}

void confirm_goto_hole(puObject* button) {
  if (net_link.online_chosen) {
    game_flow.goto_open = 0;
    delete_dialog(goto_dialog);
    return;
  }
  if (!goto_select_box || !goto_list) {
    // No course, no list: OK changes nothing.
    cancel_goto_hole(button);
    return;
  }
  // The entries are counted up to the list's null end, and an out-of-range choice falls back to
  // the first hole.
  int item = goto_select_box->getCurrentItem();
  int count = 0;
  while (goto_list[count]) ++count;
  if (item < 0 || item >= count) item = 0;
  char text[5] = "";
  // The names have at most two digits, so the terminator is copied too; for example, item 8 gives
  // "9", which is hole 9.
  std::strncpy(text, goto_list[item], 4);
  score_board.current_hole = std::atoi(text);
  game_flow.next_hole_counter = 1;
  game_flow.goto_state = 2;
  shot.shot_state = 0;
  shot.camera_mode = 0;
  score_board.current_player = 1;
  hole_grid.tee_state = 1;
  reset_balls();
  shot.putt_pressed = 0;
  game_flow.goto_open = 0;
  // These are cleared together with the dialog so that a later OK finds no box.
  goto_select_box = nullptr;
  goto_list = nullptr;
  delete_dialog(goto_dialog);
}

void cancel_goto_hole(puObject*) {
  // Only the 1 this dialog set is undone; a 2 from an earlier confirm stays.
  if (game_flow.goto_state == 1) game_flow.goto_state = 0;
  goto_select_box = nullptr;
  goto_list = nullptr;
  delete_dialog(goto_dialog);
  game_flow.goto_open = 0;
}
