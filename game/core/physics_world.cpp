// The ODE world, the balls and the physics step of every frame.
#include "core/physics_world.h"

PhysicsWorld physics;
BallState balls;
TurnState turn;

void create_physics_world() {}
void destroy_physics_world() {}
void recreate_ball(int) {}
void reset_balls() {}
void clear_shot_state() {}
void place_ball(int, int, float, float) {}
void step_ball_physics(int) {}
