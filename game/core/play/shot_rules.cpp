// Pure rules of the shot: angle wrapping, power limits, the Putt button rule, hole lists.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/play/shot_control.h"

float wrap_aim_angle(float angle) {
  // Angles from the opponent arrive over the network; never loop forever on them.
  if (!std::isfinite(angle)) return 0.0f;
  if (std::fabs(angle) > 1.0e6f) angle = std::fmod(angle, 360.0f);
  while (angle > 180.0f) angle -= 360.0f;
  while (angle < -180.0f) angle += 360.0f;
  return angle;
}

float hold_aim_power(float power) {
  if (std::isnan(power)) return 0.0f;
  if (power < 0.0f) return 0.0f;
  if (power > MAX_AIM_POWER) return MAX_AIM_POWER;
  return power;
}

bool putt_button_wanted(const PuttButtonInputs& in, bool visible) {
  if (!in.online_game) {
    if (in.putt_in_progress == 1 || in.shot_state == 2 || in.ball_ready != 1 || in.putt_pressed != 0)
      return false;
    return visible || in.putt_in_progress == 0;
  }
  const char* role = in.session_role ? in.session_role : "";
  bool my_turn = (in.current_player == 1 && std::strcmp(role, "player1") == 0) ||
                 (in.current_player == 2 && std::strcmp(role, "player2") == 0);
  bool all = in.putt_in_progress != 1 && my_turn && in.ready_with_course_received == 1 && in.shot_state != 2 &&
             in.ready_to_go_received == 1 && in.players_known == 1 && in.ball_ready == 1 && in.putt_pressed == 0;
  if (!all) return false;
  return visible || in.putt_in_progress == 0;
}

char** goto_hole_list(int count) {
  // PUI keeps the list pointer while the select box lives, so every list is static.
  static char names[18][3];
  static char* lists[19][19];
  static bool built = false;
  if (!built) {
    for (int i = 0; i < 18; ++i) std::snprintf(names[i], sizeof names[i], "%d", i + 1);
    for (int n = 1; n <= 18; ++n) {
      for (int i = 0; i < n; ++i) lists[n][i] = names[i];
      lists[n][n] = nullptr;
    }
    built = true;
  }
  if (count < 1 || count > 18) return nullptr;
  return lists[count];
}
