// What a touch means in the game: contact surfaces and effects, holing out, picking up, warps.
#include "core/physics/ball_contacts.h"

#include <cmath>

#include "core/flow/game_flow.h"
#include "core/physics/hole_geometry.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/frame_online_reads.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "core/sound/sound.h"
#include "platform/frame_timer.h"
#include "scene/objects.h"

// Receives every physics sound slot, even with sound off; null means no observer.
void (*physics_sound_observer)(int slot) = nullptr;

namespace {

// Sound slots of the contacts.
constexpr int SOUND_WOOD = 0, SOUND_CUP = 2, SOUND_WATER = 3, SOUND_WARP = 4, SOUND_SAND = 5;
constexpr int SOUND_BUMPER = 7, SOUND_CONVEYOR = 8, SOUND_BALL = 9, SOUND_EDGE = 10;

// The contact behaviours chosen per geom class in handle_near_collision.
enum Surface { SURFACE_TRIGGER, SURFACE_WATER, SURFACE_SAND, SURFACE_BOUNCY, SURFACE_BELT, SURFACE_PLAIN };

// A move decided during the collision pass and carried out after the world step.
struct PendingMove {
  bool active = false;
  bool park = false;  // holed out: to the shelf; otherwise a warp to (level, x, y)
  int level = 0;
  float x = 0, y = 0;
};
// One slot per ball. Set during the collision pass, then emptied by apply_pending_ball_moves or
// pick_up_ball. An active slot blocks further warps and cup hits for that ball.
PendingMove pending_moves[BALL_COUNT];

// A linear search over the ball geoms; -1 marks a non-ball geom. The null test keeps a null geom
// from matching an empty slot.
int ball_index(dGeomID geom) {
  for (int b = 0; b < BALL_COUNT; ++b)
    if (physics.ball_geom[b] != nullptr && physics.ball_geom[b] == geom) return b;
  return -1;
}

bool is_edge_plane(dGeomID geom) {
  for (dGeomID edge : physics.edge_planes)
    if (edge != nullptr && edge == geom) return true;
  return false;
}

void set_surface(dContact& contact, Surface surface, int belt_direction) {
  dSurfaceParameters& s = contact.surface;
  s.mode = dContactApprox1;
  s.mu = 0.5;
  switch (surface) {
    case SURFACE_TRIGGER:
    case SURFACE_SAND:
      s.mode |= dContactSoftCFM;
      s.soft_cfm = 0.0001;
      break;
    case SURFACE_WATER:
      s.mode |= dContactSoftCFM;
      s.soft_cfm = 1.0;  // the ball sinks in
      break;
    case SURFACE_BOUNCY:
      s.mode |= dContactBounce;
      s.bounce = 1.0;
      s.bounce_vel = 0.5;
      break;
    case SURFACE_BELT: {
      static const double directions[4][3] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
      s.mode |= dContactFDir1 | dContactMotion1;
      s.mu = dInfinity;
      s.motion1 = 125.0;
      for (int k = 0; k < 3; ++k) contact.fdir1[k] = directions[belt_direction][k];
      break;
    }
    case SURFACE_PLAIN:
      break;
  }
}

// The joint goes into contact_group for this step. A static geom has no body, and ODE then
// attaches the ball to the static world.
void make_joint(dContact& contact, dGeomID geom1, dGeomID geom2) {
  dJointID joint = dJointCreateContact(physics.physics_world, physics.contact_group, &contact);
  dJointAttach(joint, dGeomGetBody(geom1), dGeomGetBody(geom2));
}

// The geom of the next ball after `ball` whose player is still in the hole, or ball 0's.
dGeomID next_ball_in_play(int ball) {
  // n is the player count capped at BALL_COUNT. The search starts after ball and wraps: with 3
  // players and ball 1, it tries 2, 0, then 1. It falls back to ball 0 when all are out or there
  // are no players.
  const int players = shared_player_count();
  const int n = players > BALL_COUNT ? BALL_COUNT : players;
  for (int step = 1; step <= n; ++step) {
    const int k = (ball + step) % n;
    if (score_board.holed_out[k] == 0) return physics.ball_geom[k];
  }
  return physics.ball_geom[0];
}

// The strokes entry of a player for the hole in play; holes past 18 have none.
int* strokes_entry(int player, int hole) {
  // Player and hole are 1-based; anything outside the table returns null, and callers then skip
  // the write.
  if (player < 1 || player > MAX_PLAYERS || hole < 1 || hole > MAX_HOLES) return nullptr;
  return &score_board.strokes[player - 1][hole - 1];
}

// Every player has holed out or picked up on this visit of the hole. A hole visited again
// through Go To Hole still holds the old strokes, so they cannot tell who is done.
bool every_player_done() {
  const int players = shared_player_count();
  for (int p = 1; p <= players && p <= MAX_PLAYERS; ++p)
    if (score_board.holed_out[p - 1] == 0) return false;
  return true;
}

// Resets the turn and shot, clears the tee so the next hole's is used, and advances the hole but
// never past 19. It then clears every player's holed_out and shot count, and hands play to player
// 1.
void end_hole() {
  turn.advance_turn = 0;
  shot.ball_ready = 0;
  shot.shot_state = 0;
  shot.camera_mode = 0;
  hole_grid.tee_level = -1;
  hole_grid.tee_x = -1;
  hole_grid.tee_y = -1;
  game_flow.next_hole_counter = 1;
  if (score_board.current_hole < 19) ++score_board.current_hole;
  for (int p = 0; p < MAX_PLAYERS; ++p) score_board.holed_out[p] = 0;
  for (int b = 0; b < BALL_COUNT; ++b) balls.shots_this_hole[b] = 0;
  score_board.current_player = 1;
}

// Ball b belongs to player b + 1. The park move is queued rather than done, because bodies must
// not move during the collision pass. Strokes are saved before the counter is zeroed. With no
// players, as in the editor, the hole ends and play returns to hole 1 with the counter at 0.
void hole_out(int ball) {
  const int player = ball + 1;
  play_physics_sound(SOUND_CUP);
  pending_moves[ball] = PendingMove{true, true, 0, 0, 0};
  score_board.holed_out[ball] = 1;
  const int players = shared_player_count();
  if (players >= 2) physics.current_ball_geom = next_ball_in_play(ball);

  if (int* entry = strokes_entry(player, score_board.current_hole))
    *entry = score_board.strokes_this_hole[ball];
  score_board.last_hole_strokes = score_board.strokes_this_hole[ball];
  score_board.strokes_this_hole[ball] = 0;
  result_banner.result_banner_clock = wall_clock_ms();
  result_banner.result_banner_shown = 1;
  result_banner.result_sound_played = 0;
  result_banner.result_sound_pending = 1;
  score_board.result_hole = score_board.current_hole;
  if (player == 1) result_banner.game_over_pending = 1;

  if (players == 0 || every_player_done()) {
    end_hole();
    if (players == 0) {
      game_flow.next_hole_counter = 0;
      score_board.current_hole = 1;
    }
  }
}

// The warp exit of the first complete pair whose entry is the cell, as a place_ball target.
bool find_warp_exit(int ball, int cell_x, int cell_y, PendingMove& move) {
  // pair_count is capped at MAX_WARPS so a larger count cannot index past the arrays. The first
  // matching entry decides: an exit off the grid returns false without trying later pairs.
  int pairs = warp_table.pair_count;
  if (pairs > MAX_WARPS) pairs = MAX_WARPS;
  for (int n = 0; n < pairs; ++n) {
    if (warp_table.entry_x[n] != cell_x || warp_table.entry_y[n] != cell_y) continue;
    const int ex = warp_table.exit_x[n], ey = warp_table.exit_y[n];
    if (ex < 0 || ex >= GRID_SIZE || ey < 0 || ey >= GRID_SIZE) return false;
    // The level is the exit's height clamped to 0..16, plus 2. x gets 0.01 per ball so balls
    // warped to one exit do not coincide: ball 3 to x index 10 gets -896 + 0.03.
    int exit_level = hole_grid.height[ex][ey];
    exit_level = exit_level < 0 ? 0 : (exit_level > MAX_LEVEL ? MAX_LEVEL : exit_level);
    move = PendingMove{true, false, exit_level + 2,
                       static_cast<float>(cell_corner(ex)) + 0.01f * ball,
                       static_cast<float>(cell_corner(ey))};
    return true;
  }
  return false;
}

// A park stops the ball before setting its shelf position; a warp goes through place_ball instead.
void move_ball(int ball, const PendingMove& move) {
  if (move.park) {
    double slot[3];
    park_position(ball, slot);
    stop_ball(ball);
    dBodySetPosition(physics.ball_body[ball], slot[0], slot[1], slot[2]);
  } else {
    place_ball(ball, move.level, move.x, move.y);
  }
}

// The cell of a pad from its centre: less 32, cut toward zero, then to a grid index.
int pad_cell(double centre) {
  // The cast truncates toward zero. A centre of -1504 gives corner -1536 and index 0; a centre of
  // 32 gives corner 0 and index 24.
  const int corner = static_cast<int>(centre - 32);
  return (corner + 1536) / 64;
}

}  // namespace

// The observer always hears the slot; the sound itself plays on channel 0 only when sound_on is 1.
void play_physics_sound(int slot) {
  if (physics_sound_observer != nullptr) physics_sound_observer(slot);
  if (settings.sound_on == 1) play_sound_slot(0, slot);
}

// The ODE near callback. Pairs without a ball are skipped, and ball-on-ball pairs get class -1.
// dCollide is asked for a single contact, and none means no touch. Warp pads make no joint, so the
// ball passes through; their sound plays even when no exit is found.
void handle_near_collision(void*, dGeomID geom1, dGeomID geom2) {
  if (geom1 == geom2) return;
  const int ball1 = ball_index(geom1), ball2 = ball_index(geom2);
  if (ball1 < 0 && ball2 < 0) return;
  const bool both_balls = ball1 >= 0 && ball2 >= 0;
  const int ball = ball1 >= 0 ? ball1 : ball2;
  const dGeomID other = ball1 >= 0 ? geom2 : geom1;
  const int geom_class = both_balls ? -1 : geom_class_of(other);

  dContact contact{};
  if (dCollide(geom1, geom2, 1, &contact.geom, sizeof(dContact)) == 0) return;

  switch (geom_class) {
    case GEOM_WARP_TRIGGER: {
      // The ball passes through the pad; one warp per ball and pass.
      if (pending_moves[ball].active) return;
      const dReal* centre = dGeomGetPosition(other);
      PendingMove move;
      play_physics_sound(SOUND_WARP);
      if (find_warp_exit(ball, pad_cell(centre[0]), pad_cell(centre[1]), move))
        pending_moves[ball] = move;
      return;
    }
    case GEOM_WATER:
      set_surface(contact, SURFACE_WATER, 0);
      make_joint(contact, geom1, geom2);
      // The contact counter stops at 2, so the sound plays only on the first contact until the
      // counter is cleared elsewhere.
      if (balls.water_contacts[ball] < 2 && ++balls.water_contacts[ball] == 1)
        play_physics_sound(SOUND_WATER);
      balls.water_flag[ball] = 1;
      return;
    case GEOM_SAND:
      set_surface(contact, SURFACE_SAND, 0);
      make_joint(contact, geom1, geom2);
      balls.sand_flag[ball] = 1;
      if (balls.sand_contacts[ball] < 2 && ++balls.sand_contacts[ball] == 1)
        play_physics_sound(SOUND_SAND);
      return;
    case GEOM_BUMPER_POST: {
      // Speed is taken as the sum of absolute velocity components. Only a speed up to 1300 sets
      // bumper_kick. The flash is placed 32 below the post centre on x and y.
      const dReal* v = dBodyGetLinearVel(physics.ball_body[ball]);
      const double speed = std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
      set_surface(contact, SURFACE_BOUNCY, 0);
      make_joint(contact, geom1, geom2);
      play_physics_sound(SOUND_BUMPER);
      balls.bumper_kick[ball] = speed <= 1300 ? 1 : 0;
      const dReal* post = dGeomGetPosition(other);
      bumper_flash.count = BUMPER_FLASH_FRAMES;
      bumper_flash.x = static_cast<float>(post[0] - 32);
      bumper_flash.y = static_cast<float>(post[1] - 32);
      return;
    }
    case GEOM_RAIL:
      set_surface(contact, SURFACE_BOUNCY, 0);
      make_joint(contact, geom1, geom2);
      play_physics_sound(SOUND_WOOD);
      return;
    default:
      break;
  }
  // Reached only by classes the switch does not return from, plus ball-on-ball pairs, which
  // bounce.
  if (both_balls) {
    set_surface(contact, SURFACE_BOUNCY, 0);
    make_joint(contact, geom1, geom2);
    play_physics_sound(SOUND_BALL);
    return;
  }

  const bool belt = geom_class >= GEOM_CONVEYOR && geom_class <= GEOM_CONVEYOR_LAST;
  set_surface(contact, belt ? SURFACE_BELT : SURFACE_PLAIN, belt ? geom_class - GEOM_CONVEYOR : 0);
  make_joint(contact, geom1, geom2);
  if (belt) play_physics_sound(SOUND_CONVEYOR);
  if (is_edge_plane(geom1) || is_edge_plane(geom2)) play_physics_sound(SOUND_EDGE);
  // A cup trigger also gets a plain contact joint. Each counted touch holes out and resets the
  // counter, and the queued park then blocks repeats until the move is applied.
  if (geom_class == GEOM_CUP_TRIGGER && !pending_moves[ball].active) {
    if (turn.cup_contacts < 2) ++turn.cup_contacts;
    if (turn.cup_contacts == 1) {
      hole_out(ball);
      turn.cup_contacts = 0;
    }
  }
}

// Each slot is copied and cleared before the move, so every move runs once. A ball whose body is
// gone only loses its move.
void apply_pending_ball_moves() {
  for (int b = 0; b < BALL_COUNT; ++b) {
    if (!pending_moves[b].active) continue;
    const PendingMove move = pending_moves[b];
    pending_moves[b] = PendingMove{};
    if (physics.ball_body[b] != nullptr) move_ball(b, move);
  }
}

// Acts on the current player's ball. Any queued warp or park is dropped before the ball is
// recreated and shelved. The player scores PICK_UP_STROKES and the turn is set to advance. Every
// ball in play is marked not at rest, so the turn logic waits for them to settle.
void pick_up_ball() {
  const int player = score_board.current_player;
  if (player < 1 || player > MAX_PLAYERS) return;
  const int ball = player - 1;
  pending_moves[ball] = PendingMove{};
  recreate_ball(ball);
  double slot[3];
  park_position(ball, slot);
  if (physics.ball_body[ball] != nullptr)
    dBodySetPosition(physics.ball_body[ball], slot[0], slot[1], slot[2]);
  score_board.holed_out[ball] = 1;
  const int players = shared_player_count();
  if (players >= 2) physics.current_ball_geom = next_ball_in_play(ball);
  turn.cup_contacts = 0;

  if (int* entry = strokes_entry(player, score_board.current_hole)) *entry = PICK_UP_STROKES;
  score_board.strokes_this_hole[ball] = 0;

  const int n = players < 1 ? 1 : players;
  turn.advance_turn = 1;
  turn.shot_rolling = 1;
  for (int b = 0; b < n && b < BALL_COUNT; ++b) {
    balls.at_rest[b] = 0;
    balls.rest_counter[b] = 0;
  }
  shot.swing_strength = 0;
  shot.swing_active = 0;
  shot.aim_toggle_count = 0;
  shot.shot_state = 2;
  balls.sand_contacts[ball] = 0;

  // Without players (the hole editor) there is no hole to end.
  if (players > 0 && every_player_done()) end_hole();
}

// Unlike the collision path, the warp happens at once instead of being queued. A ball index out of
// range is ignored.
void warp_ball(int ball, int cell_x, int cell_y) {
  if (ball < 0 || ball >= BALL_COUNT) return;
  PendingMove move;
  if (find_warp_exit(ball, cell_x, cell_y, move)) place_ball(ball, move.level, move.x, move.y);
}
