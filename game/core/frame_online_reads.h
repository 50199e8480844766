// The values of the shared session state that the frame reads, copied under the session lock.
#pragma once

#include "core/flow/score_board.h"

// The network thread writes all of these (the opponent's "Starting", leaving a room, the
// wait and turn flags), so the frame reads them only through this copy, taken at once: names
// read without the lock could show torn on screen.
struct FrameOnlineView {
  int player_count = 0;
  char player_names[MAX_PLAYERS][PLAYER_NAME_SIZE] = {};
  bool waiting_for_opponent = false;  // online play was chosen and the opponent is awaited
  bool wait_timer_active = false;
  bool opponent_putting = false;
  bool online_course_started = false;
};

// Takes the session lock once and copies; no window is needed, so a program without one can
// read as the frame does beside a real network thread.
FrameOnlineView read_frame_online_view();

// score_board.player_count read under the session lock, for the frame's steps that need
// only the count.
int shared_player_count();
