// The ODE world: its space, planes and shelf, the four ball bodies, and putting balls in place.
#include "core/physics/physics_world.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/hole/hole_model.h"
#include "core/physics/hole_geometry.h"
#include "core/flow/score_board.h"
#include "core/frame_online_reads.h"
#include "core/settings.h"
#include "core/play/shot_control.h"
#include "core/sound/sound.h"
#include "scene/view_state.h"

// Shared handles of the world, space, balls and static geoms; all stay null until
// create_physics_world fills them, and destroy_physics_world resets them to this empty state.
PhysicsWorld physics;
BallState balls;
TurnState turn;
PhysicsMessages physics_messages;

namespace {

// create_ball builds each ball's mass as a sphere of density 1 and then scales it to this total,
// so only the total mass matters.
constexpr double BALL_MASS = 0.45;
// Two ball centres closer than this touch (a diameter and a little room).
constexpr float CLEAR_DISTANCE = 2.0f * static_cast<float>(BALL_RADIUS) + 2.0f;
// How far beside the tee spot a ball may land: it stays on the 64-unit tee cell.
constexpr float BESIDE = 20.0f;

// A player sees nothing of the solver's warnings; the game carries on after each.
void keep_ode_message(int number, const char* format, va_list arguments) {
  // The text buffer is 16 bytes shorter than last, which leaves 184 bytes for ODE's text and room
  // for the "%d: " prefix; both calls truncate rather than overflow.
  ++physics_messages.count;
  char text[sizeof physics_messages.last - 16];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::snprintf(physics_messages.last, sizeof physics_messages.last, "%d: %s", number, text);
}

// Static geoms carry the plain bit and test only against balls, so the space never pairs two
// static geoms.
void mark_static(dGeomID geom) {
  dGeomSetCategoryBits(geom, CATEGORY_PLAIN);
  dGeomSetCollideBits(geom, CATEGORY_BALL);
}

// The body and its sphere geom are bound to each other; the ball's collide bits accept every
// category, so it meets statics, hole geoms and other balls.
void create_ball(int ball) {
  dBodyID body = dBodyCreate(physics.physics_world);
  dMass mass;
  dMassSetSphere(&mass, 1.0, BALL_RADIUS);
  dMassAdjust(&mass, BALL_MASS);
  dBodySetMass(body, &mass);
  dGeomID geom = dCreateSphere(physics.collision_space, BALL_RADIUS);
  dGeomSetBody(geom, body);
  dGeomSetCategoryBits(geom, CATEGORY_BALL);
  dGeomSetCollideBits(geom, ~0ul);
  physics.ball_body[ball] = body;
  physics.ball_geom[ball] = geom;
}

}  // namespace

// Slots lie 18 apart on each axis, about 25.5 apart along the diagonal, so the 18-unit balls do
// not overlap; ball 2 waits at (36, 36, 3010).
void park_position(int ball, double out[3]) {
  out[0] = 18.0 * ball;
  out[1] = 18.0 * ball;
  out[2] = 3010.0;
}

void stop_ball(int ball) {
  dBodySetLinearVel(physics.ball_body[ball], 0, 0, 0);
  dBodySetAngularVel(physics.ball_body[ball], 0, 0, 0);
}

void create_physics_world() {
  static bool ode_ready = false;
  dSetMessageHandler(keep_ode_message);
  // The message handler is set on every call, but ODE init is retried only until it succeeds once.
  if (!ode_ready) ode_ready = dInitODE2(0) != 0;
  // A world that already exists is kept, so repeated calls create nothing twice.
  if (physics.physics_world != nullptr) return;

  physics.physics_world = dWorldCreate();
  physics.collision_space = dHashSpaceCreate(nullptr);
  physics.contact_group = dJointGroupCreate(0);
  dWorldSetGravity(physics.physics_world, 0, 0, -2000.5);
  dWorldSetERP(physics.physics_world, 0.2);

  physics.ground_plane = dCreatePlane(physics.collision_space, 0, 0, 1, 0);
  mark_static(physics.ground_plane);
  // A 1000 x 1000 x 10 box centred at height 3000 is the shelf where idle balls wait, far above
  // the hole.
  physics.parking_shelf = dCreateBox(physics.collision_space, 1000, 1000, 10);
  dGeomSetPosition(physics.parking_shelf, 0, 0, 3000);
  mark_static(physics.parking_shelf);
  // The normals point into the free side: walls exactly around the grid.
  static const double edges[4][4] = {
      {-1, 0, 0, -1600}, {1, 0, 0, -1536}, {0, -1, 0, -1600}, {0, 1, 0, -1536}};
  // With plane a x + b y + c z = d, the first row gives x = 1600 and the second x = -1536; the
  // walls enclose 3136 units on each axis.
  for (int k = 0; k < 4; ++k) {
    physics.edge_planes[k] =
        dCreatePlane(physics.collision_space, edges[k][0], edges[k][1], edges[k][2], edges[k][3]);
    mark_static(physics.edge_planes[k]);
  }

  // Each ball starts in its shelf slot.
  for (int i = 0; i < BALL_COUNT; ++i) {
    create_ball(i);
    double slot[3];
    park_position(i, slot);
    dBodySetPosition(physics.ball_body[i], slot[0], slot[1], slot[2]);
  }
}

void destroy_physics_world() {
  if (physics.physics_world != nullptr) {
    // The space takes every geom with it, so the hole's tables must forget theirs.
    for (GeomTable& table : geom_tables) table.count = 0;
    // Moving blocks were geoms of the destroyed space too, so their counters restart from zero.
    moving_block_count = 0;
    moving_block_cursor = 0;
    dJointGroupDestroy(physics.contact_group);
    dSpaceDestroy(physics.collision_space);
    dWorldDestroy(physics.physics_world);
    // After this reset, create_physics_world's early return no longer fires and a later call
    // builds a fresh world.
    physics = PhysicsWorld{};
  }
  // Sound closes whenever it is on, even if no world existed.
  if (settings.sound_on == 1) {
    close_sound_device();
    stop_music();
  }
}

void recreate_ball(int ball) {
  if (ball < 0 || ball >= BALL_COUNT || physics.physics_world == nullptr) return;
  // Whoever follows the current ball must never hold the geom destroyed here.
  const bool was_current = physics.current_ball_geom == physics.ball_geom[ball];
  // The geom goes before the body it is attached to; create_ball then refills both slots.
  dGeomDestroy(physics.ball_geom[ball]);
  dBodyDestroy(physics.ball_body[ball]);
  create_ball(ball);
  if (was_current) physics.current_ball_geom = physics.ball_geom[ball];
}

void reset_balls() {
  for (int i = 0; i < BALL_COUNT; ++i) {
    balls.water_contacts[i] = 0;
    balls.shots_this_hole[i] = 0;
    balls.sand_flag[i] = 0;
    balls.water_flag[i] = 0;
    balls.sand_contacts[i] = 0;
    balls.bumper_kick[i] = 0;
    balls.at_rest[i] = 0;
    score_board.holed_out[i] = 0;
    balls.camera_request[i] = 0;
    balls.rest_counter[i] = 0;
  }
  turn.advance_turn = 0;
  turn.shot_rolling = 0;
  for (int i = 0; i < BALL_COUNT; ++i) {
    recreate_ball(i);
    double slot[3];
    park_position(i, slot);
    // Without a world recreate_ball does nothing, so the body may still be null here.
    if (physics.ball_body[i] != nullptr)
      dBodySetPosition(physics.ball_body[i], slot[0], slot[1], slot[2]);
  }
}

void clear_shot_state() {
  shot.swing_strength = 0;
  shot.swing_active = 0;
  shot.aim_toggle_count = 0;
  shot.stroke_power = 0;
}

void place_ball(int ball, int level, float x, float y) {
  if (ball < 0 || ball >= BALL_COUNT || physics.ball_body[ball] == nullptr) return;
  // The corner is moved to the centre of the 64-unit cell; level 2 gives z = 73, one ball radius
  // above 64.
  const float z = static_cast<float>(level) * 32.0f + 9.0f;
  dBodySetPosition(physics.ball_body[ball], x + 32.0f, y + 32.0f, z);
  stop_ball(ball);
  if (shared_player_count() == 0) balls.shots_this_hole[0] = 0;
}

void choose_tee_drop_corner(int ball, float tee_x, float tee_y, const float (*others)[2], int other_count,
                            float* x, float* y) {
  // The first spot's 0.01-per-ball offset keeps balls on an empty tee from coinciding.
  const float spots[5][2] = {{0.01f * ball, 0}, {BESIDE, 0}, {-BESIDE, 0}, {0, BESIDE}, {0, -BESIDE}};
  float best_room = -1;
  for (const auto& spot : spots) {
    const float cx = tee_x + 32.0f + spot[0], cy = tee_y + 32.0f + spot[1];
    float room = 1e9f;
    for (int n = 0; n < other_count; ++n)
      room = std::fmin(room, std::hypot(others[n][0] - cx, others[n][1] - cy));
    // Only a strictly larger room replaces the best spot, so ties keep the earlier one; with no
    // other balls the room stays 1e9 and the first spot wins at once.
    if (room > best_room) {
      best_room = room;
      *x = tee_x + spot[0];
      *y = tee_y + spot[1];
    }
    // Example: another ball 5 units from the tee centre gives rooms 5, then 15, then 25, so the
    // third spot (-20, 0) is returned.
    if (room >= CLEAR_DISTANCE) return;
  }
}

void tee_drop_corner(int ball, float* x, float* y) {
  float others[BALL_COUNT][2];
  int count = 0;
  for (int b = 0; b < BALL_COUNT; ++b) {
    if (b == ball || physics.ball_geom[b] == nullptr) continue;
    const dReal* p = dGeomGetPosition(physics.ball_geom[b]);
    // Balls with no geom, and the ball being placed, were skipped above.
    if (p[2] > PARK_HEIGHT) continue;  // on the shelf, far above the hole
    others[count][0] = static_cast<float>(p[0]);
    others[count][1] = static_cast<float>(p[1]);
    ++count;
  }
  choose_tee_drop_corner(ball, static_cast<float>(hole_grid.tee_x), static_cast<float>(hole_grid.tee_y), others,
                         count, x, y);
}
