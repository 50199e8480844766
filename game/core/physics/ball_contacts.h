// What a touch means in the game: contact surfaces and effects, holing out, picking up, warps.
#pragma once

#include <ode/ode.h>

constexpr int PICK_UP_STROKES = 12;

// The near callback of every physics step; `data` is not used.
void handle_near_collision(void* data, dGeomID geom1, dGeomID geom2);
// Moves the balls that holed out or warped during the last collision pass. The step calls
// it after the world step, so no contact made at the old place acts on the moved ball.
void apply_pending_ball_moves();
// The current player gives up the hole with 12 strokes.
void pick_up_ball();
// Puts a ball at rest two levels above the exit of the warp whose entry is the given cell.
void warp_ball(int ball, int cell_x, int cell_y);

// Starts a sound of the physics when sound is on; a failure is ignored.
void play_physics_sound(int slot);
// Tests may watch which sounds the physics asked for; null in the game.
extern void (*physics_sound_observer)(int slot);
