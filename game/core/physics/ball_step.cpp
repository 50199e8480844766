// One fixed physics step: damping and effects, rest and water return, the turn, the putter.
#include <cmath>

#include "core/physics/ball_contacts.h"
#include "core/hole/hole_model.h"
#include "core/play/input.h"
#include "core/physics/physics_world.h"
#include "core/flow/score_board.h"
#include "core/frame_online_reads.h"
#include "core/play/shot_control.h"
#include "online/net_state.h"
#include "scene/objects.h"

namespace {

constexpr int SOUND_PUTTER = 1;
constexpr double DAMPING = 0.3;
constexpr double SAND_DAMPING_FACTOR = 25.0;
constexpr double KICK_MOMENTUM = 40000.0;
constexpr float MAX_POWER = 54.0f;

int balls_in_play() {
  const int n = shared_player_count();
  return n < 1 ? 1 : (n > BALL_COUNT ? BALL_COUNT : n);
}

void stop_balls(int n) {
  for (int k = 0; k < n; ++k) stop_ball(k);
}

float power_from_mouse() {
  float q = (std::fabs(shot.aim_box_x) + std::fabs(shot.aim_box_y)) / 2.0f * 0.8f;
  if (q > MAX_POWER) q = MAX_POWER;
  if (q < 1.0f) q = 1.0f;
  return q;
}

void pass_turn(int n) {
  const int current = score_board.current_player;
  shot.camera_mode = balls.camera_request[current - 1];
  shot.shot_state = 0;
  for (int k = 0; k < n; ++k) balls.camera_request[k] = 0;

  int next = 1;
  if (turn.advance_turn == 1) {
    // In the hole editor there are no players: ball 0 plays again.
    const int players = balls_in_play();
    for (int step = 1; step <= players; ++step) {
      const int candidate = (current - 1 + step) % players + 1;
      if (score_board.holed_out[candidate - 1] == 0) {
        next = candidate;
        break;
      }
    }
  }
  score_board.current_player = next;
  turn.shot_rolling = 0;
  physics.current_ball_geom = physics.ball_geom[next - 1];
  hole_grid.tee_state = 3;  // the camera recentres once
  stop_balls(n);
  SessionLock lock;
  peer_traffic.send_ready_to_go = 1;
  peer_traffic.remote_turn_active = 0;
}

// The ball has stopped for good: remember where, and bring it back when it lies in water.
void settle_ball(int i) {
  dBodyID body = physics.ball_body[i];
  balls.settled[i] = 1;
  if (balls.water_contacts[i] > 0 && balls.water_flag[i] == 1) {
    balls.water_contacts[i] = 0;
    recreate_ball(i);
    body = physics.ball_body[i];
    if (balls.shots_this_hole[i] == 1) {
      // After the first stroke the ball drops onto the tee from two levels above it, beside
      // any ball that already rests there.
      float x = 0, y = 0;
      tee_drop_corner(i, &x, &y);
      place_ball(i, hole_grid.tee_level + 2, x, y);
    } else {
      dBodySetPosition(body, balls.rest_position[i][0], balls.rest_position[i][1],
                       balls.rest_position[i][2] + 64.0f);
    }
    {
      SessionLock lock;
      shot.putt_in_progress = 1;
      turn.putt_settle_count = 0;
    }
    balls.camera_request[i] = 3;
  } else {
    balls.camera_request[i] = 0;
  }
  balls.water_contacts[i] = 0;
  balls.rest_counter[i] = 16;
  const dReal* p = dBodyGetPosition(body);
  for (int k = 0; k < 3; ++k) balls.rest_position[i][k] = static_cast<float>(p[k]);
  stop_ball(i);
}

// Damping, the bumper kick and the rest test of ball i.
void damp_and_test_rest(int i, int n) {
  dBodyID body = physics.ball_body[i];
  const dReal* vel = dBodyGetLinearVel(body);
  const double v[3] = {vel[0], vel[1], vel[2]};
  dMass mass;
  dBodyGetMass(body, &mass);
  const double m = mass.mass;

  double f[3];
  const double damping = balls.sand_flag[i] ? DAMPING * SAND_DAMPING_FACTOR : DAMPING;
  for (int k = 0; k < 3; ++k) f[k] = -damping * m * v[k];
  balls.sand_flag[i] = 0;
  if (balls.bumper_kick[i] == 1) {
    balls.bumper_kick[i] = 0;
    // A ball without horizontal speed gets no kick (the loop below would never end).
    if (!(v[0] == 0 && v[1] == 0)) {
      double kx = m * v[0], ky = m * v[1];
      while (std::fabs(kx) + std::fabs(ky) < KICK_MOMENTUM) {
        kx *= 1.2;
        ky *= 1.2;
      }
      f[0] += kx;
      f[1] += ky;
    }
  }
  dBodyAddForce(body, f[0], f[1], f[2]);

  const dReal* av = dBodyGetAngularVel(body);
  double w[3] = {av[0] * 0.99, av[1] * 0.99, av[2] * 0.99};
  dBodySetAngularVel(body, w[0], w[1], w[2]);

  const double s = std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
  const double a = std::fabs(w[0] + w[1] + w[2]);
  // The point velocity at the body-relative point given by the ball's world position:
  // angular motion weighs in by the ball's distance from the origin. The turn's timing
  // has always depended on this, so it stays.
  double p[BALL_COUNT] = {};
  for (int k = 0; k < n; ++k) {
    const dReal* pos = dBodyGetPosition(physics.ball_body[k]);
    dVector3 u;
    dBodyGetRelPointVel(physics.ball_body[k], pos[0], pos[1], pos[2], u);
    p[k] = std::fabs(u[0]) + std::fabs(u[1]) + std::fabs(u[2]);
  }

  if (!(s < 3.0 && a < 0.1)) {
    balls.rest_counter[i] = 0;
    balls.settled[i] = 0;
    return;
  }
  dBodySetAngularVel(body, w[0] * 0.75, w[1] * 0.75, w[2] * 0.75);
  if (balls.rest_counter[i] < 20) ++balls.rest_counter[i];
  balls.at_rest[i] = balls.rest_counter[i] > 15 ? 1 : 0;

  bool still = true;
  for (int k = 0; k < n; ++k)
    if (p[k] > 0.01) still = false;
  if (still) stop_balls(n);
  if (p[i] > 0.01) balls.settled[i] = 0;

  bool done = true;
  for (int k = 0; k < n; ++k)
    if (balls.at_rest[k] != 1 || balls.settled[k] != 1) done = false;
  if (done && still) {
    SessionLock lock;
    if (turn.putt_settle_count < 10) ++turn.putt_settle_count;
    if (turn.putt_settle_count == 10) shot.putt_in_progress = 0;
  }
  if (done && still && turn.shot_rolling == 1) pass_turn(n);
  if (p[i] <= 0.01 && shot.aim_toggle_count == 0 && balls.settled[i] == 0) settle_ball(i);
}

// Every pair that ODE may make contact of holds a ball, so each ball is tested against the
// space on its own: the thousands of static geoms are never paired with one another, which
// keeps a step fast on any hole. A pair of two balls comes up from both sides; it is handled
// once, from the side of the lower ball.
void collide_one_ball(void* data, dGeomID geom1, dGeomID geom2) {
  const int self = *static_cast<const int*>(data);
  for (int other = 0; other < self; ++other)
    if (geom1 == physics.ball_geom[other] || geom2 == physics.ball_geom[other]) return;
  handle_near_collision(nullptr, geom1, geom2);
}

void collide_and_step() {
  for (int b = 0; b < BALL_COUNT; ++b) {
    balls.water_flag[b] = 0;
    balls.sand_flag[b] = 0;
  }
  for (int b = 0; b < BALL_COUNT; ++b)
    dSpaceCollide2(physics.ball_geom[b], reinterpret_cast<dGeomID>(physics.collision_space), &b,
                   collide_one_ball);
  for (int b = 0; b < BALL_COUNT; ++b) {
    if (balls.water_flag[b] == 0) balls.water_contacts[b] = 0;
    if (balls.sand_flag[b] == 0) balls.sand_contacts[b] = 0;
  }
  dWorldStep(physics.physics_world, STEP_SIZE);
  dJointGroupEmpty(physics.contact_group);
  apply_pending_ball_moves();
}

void strike(int n, float angle) {
  const int ball = score_board.current_player - 1;
  dBodyAddForce(physics.ball_body[ball], 19.0f * shot.swing_strength * std::cos(angle),
                19.0f * shot.swing_strength * std::sin(angle), 0);
  ++score_board.strokes_this_hole[ball];
  ++balls.shots_this_hole[ball];
  turn.advance_turn = 1;
  turn.shot_rolling = 1;
  for (int k = 0; k < n; ++k) {
    balls.at_rest[k] = 0;
    balls.rest_counter[k] = 0;
  }
  play_physics_sound(SOUND_PUTTER);
  SessionLock lock;
  shot.swing_strength = 0;
  shot.swing_active = 0;
  shot.aim_toggle_count = 0;
  shot.shot_state = 2;
  balls.sand_contacts[ball] = 0;
  peer_traffic.send_shot = 0;
  shot_clicked = false;
  peer_traffic.remote_shot_received = 0;
  peer_traffic.remote_aiming = 0;
  peer_traffic.send_aim_updates = 0;
}

// While aiming: the opponent's values, the power from the mouse, the swing and the strike.
void run_putter(int draw, int n) {
  float angle;
  {
    SessionLock lock;
    if (peer_traffic.remote_aiming == 1 && peer_traffic.remote_shot_received == 0) {
      shot.aim_power = peer_traffic.remote_aim_power;
      shot.aim_angle = peer_traffic.remote_aim_angle;
      shot.aim_box_x = peer_traffic.remote_aim_box_x;
      shot.aim_box_y = peer_traffic.remote_aim_box_y;
      shot.mouse_putt_mode = peer_traffic.remote_mouse_putt_mode;
    } else if (peer_traffic.remote_aiming == 1 && peer_traffic.remote_shot_received == 1) {
      shot.shot_angle = peer_traffic.remote_shot_angle;
      shot.aim_angle = shot.shot_angle;
    } else if (shot_clicked) {
      shot.aim_angle = shot.shot_angle;  // the angle stays where the click left it
    }
  }
  {
    SessionLock lock;
    angle = shot.aim_angle * 0.017453292519943295f;
  }
  const float cos_a = std::cos(angle), sin_a = std::sin(angle);

  const dReal* centre = dBodyGetPosition(physics.ball_body[score_board.current_player - 1]);
  const float reach = shot.swing_active == 0
                          ? 1.2f * (25.0f + shot.aim_power)
                          : 13.0f + (shot.swing_follow_steps > 0 ? shot.swing_follow_steps
                                                                 : shot.aim_power);
  const float putter_position[3] = {static_cast<float>(centre[0] - reach * cos_a),
                                    static_cast<float>(centre[1] - reach * sin_a),
                                    static_cast<float>(centre[2] + 0.05)};
  if (draw == 1) {
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 0, 1, angle);
    double rotation[12];
    for (int k = 0; k < 12; ++k) rotation[k] = r[k];
    const float size[3] = {8, 32, 8};
    draw_power_meter(power_from_mouse());
    draw_putter(putter_position, rotation, size);
  }

  if (shot.swing_active == 0) shot.aim_power = power_from_mouse();
  if (shot.stroke_power != 0 && shot.swing_strength == 0 && shot.swing_active == 0) {
    shot.swing_strength = shot.stroke_power * 110.0f;
    shot.swing_active = 1;
    shot.swing_follow_steps = shot.aim_power < 6 ? 6.0f : 0.0f;
  }
  if (shot.stroke_power != 0 && shot.swing_active == 1) {
    shot.aim_power -= 1.0f;
    if (shot.aim_power < 0) shot.aim_power = 0;
    if (shot.aim_power == 0 && shot.swing_follow_steps == 0)
      shot.stroke_power = 0;
    else if (shot.aim_power == 0 && shot.swing_follow_steps > 0)
      shot.swing_follow_steps -= 1.0f;
  }
  if (shot.stroke_power == 0 && shot.swing_active == 1) strike(n, angle);
}

}  // namespace

void step_ball_physics(int draw) {
  if (physics.physics_world == nullptr) return;
  const int n = balls_in_play();
  for (int i = 0; i < n; ++i) damp_and_test_rest(i, n);

  collide_and_step();

  for (int i = 0; i < n; ++i) {
    if (draw != 1 || score_board.holed_out[i] != 0) continue;
    const dReal* pos = dGeomGetPosition(physics.ball_geom[i]);
    const dReal* r = dGeomGetRotation(physics.ball_geom[i]);
    const float position[3] = {static_cast<float>(pos[0]), static_cast<float>(pos[1]),
                               static_cast<float>(pos[2])};
    double rotation[12];
    for (int k = 0; k < 12; ++k) rotation[k] = r[k];
    draw_ball(i + 3, position, rotation, BALL_RADIUS);
  }
  if (shot.aim_toggle_count == 1) run_putter(draw, n);
}
