// The ODE world that moves the balls: bodies, geoms, per-ball state and the turn state.
#pragma once

#include <ode/ode.h>

#include "core/physics/ball_contacts.h"  // pick_up_ball and warp_ball go with the world

constexpr double STEP_SIZE = 0.00625;
constexpr double BALL_RADIUS = 9.0;
constexpr int BALL_COUNT = 4;

// Lives from start-up to exit.
struct PhysicsWorld {
  dWorldID physics_world = nullptr;
  dSpaceID collision_space = nullptr;
  dJointGroupID contact_group = nullptr;
  dBodyID ball_body[BALL_COUNT] = {};
  dGeomID ball_geom[BALL_COUNT] = {};
  dGeomID current_ball_geom = nullptr;
  dGeomID ground_plane = nullptr;
  dGeomID edge_planes[4] = {};
  dGeomID parking_shelf = nullptr;
};

// Per-ball state, indexed by ball (player - 1); reset by reset_balls.
struct BallState {
  int sand_flag[BALL_COUNT] = {};
  int water_flag[BALL_COUNT] = {};
  int water_contacts[BALL_COUNT] = {};
  int sand_contacts[BALL_COUNT] = {};
  int bumper_kick[BALL_COUNT] = {};
  int rest_counter[BALL_COUNT] = {};
  int at_rest[BALL_COUNT] = {};
  unsigned char settled[BALL_COUNT] = {};
  int shots_this_hole[BALL_COUNT] = {};
  float rest_position[BALL_COUNT][3] = {};
  int camera_request[BALL_COUNT] = {};
};

// The turn in progress.
struct TurnState {
  int advance_turn = 0;
  unsigned char shot_rolling = 0;
  int putt_settle_count = 0;
  int cup_contacts = 0;
};

extern PhysicsWorld physics;
extern BallState balls;
extern TurnState turn;

void create_physics_world();
void destroy_physics_world();
void recreate_ball(int ball);
void reset_balls();
void clear_shot_state();
void place_ball(int ball, int level, float x, float y);
void step_ball_physics(int draw);

// Where a ball dropped onto the tee lands, as place_ball's corner: the tee spot (moved by
// 0.01 per ball index, so two balls never coincide), or, when another ball in play lies
// there, the first spot beside it that is clear. The tee cell has no railings, so each spot
// lies wholly on it.
void tee_drop_corner(int ball, float* x, float* y);
// The same choice without the world: `others` holds the x and y of the other balls' centres.
void choose_tee_drop_corner(int ball, float tee_x, float tee_y, const float (*others)[2], int other_count,
                            float* x, float* y);

// ODE's own messages, kept instead of printed (program lifetime).
struct PhysicsMessages {
  int count = 0;
  char last[200] = "";
};
extern PhysicsMessages physics_messages;

// The shelf slot where ball `ball` waits: (18 ball, 18 ball, 3010).
void park_position(int ball, double out[3]);
// Clears the ball's linear and angular velocity.
void stop_ball(int ball);
