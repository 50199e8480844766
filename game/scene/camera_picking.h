// The camera of the 3-D view, the background behind it, body poses and mouse picking.
#pragma once

#include <ode/ode.h>

// Draws the fixed background plane of the tile set; called with the identity modelview.
void draw_background();

// The background where the frame has drawn nothing yet (the depth still cleared), called
// after the opaque floor: the same picture as drawing it first, at a fraction of the pixels.
void draw_background_where_empty();

// Frame steps 3 and 4: follows the current ball when asked, then tilts, turns, scales and
// translates the modelview.
void apply_camera();

// Pushes the modelview matrix and multiplies in a physics body's pose; the rotation is the
// engine's 3 x 4 row-major matrix.
void push_body_pose(const float position[3], const float rotation[12]);

// The world x and y under the pointer, from the depth of the frame drawn so far. False
// (and nothing written) when the point cannot be un-projected to a finite point.
bool pick_world_point(float* x, float* y);

// Reads a geom's position as floats; false when the geom does not exist.
bool read_geom_position(dGeomID geom, float out[3]);

// Projects a world point with the current matrices and viewport to window coordinates.
bool project_to_window(const float point[3], double out[3]);
