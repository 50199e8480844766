// The static collision geometry of the hole, built from the hole grid, and the moving blocks.
#pragma once

#include <ode/ode.h>

#include "core/hole/hole_model.h"

constexpr int GRID_CELLS = GRID_SIZE * GRID_SIZE;  // 2401

// A geom's class is the table that holds it; the contact callback reacts by class.
enum GeomClass {
  GEOM_SOLID,
  GEOM_RAIL,
  GEOM_CUP_PIECE,
  GEOM_CUP_TRIGGER,
  GEOM_WARP_TRIGGER,
  GEOM_WATER,
  GEOM_SAND,
  GEOM_BUMPER_CAP,
  GEOM_BUMPER_POST,
  GEOM_CONVEYOR,  // four tables, one per belt direction (cell kind + 5)
  GEOM_CONVEYOR_LAST = GEOM_CONVEYOR + 3,
  GEOM_TABLE_COUNT
};

// A fixed-capacity list of geom handles, filled from index 0 in building order.
struct GeomTable {
  dGeomID* geoms;
  int count;
  int capacity;
};

// The tables by class, sized for the largest hole; the moving blocks sit at
// indices 1..moving_block_count of moving_blocks (index 0 is never used).
extern GeomTable geom_tables[GEOM_TABLE_COUNT];
extern dGeomID moving_blocks[GRID_CELLS + 1];
extern int moving_block_count;
extern int moving_block_cursor;

// Collision category bits. Every hole geom carries the bit of its class, which tells the
// contact callback the table that holds it at once; static geoms collide only with balls.
constexpr unsigned long CATEGORY_BALL = 1ul;
constexpr unsigned long CATEGORY_PLAIN = 1ul << 1;  // ground, edges, shelf, moving blocks
inline unsigned long category_of(int geom_class) { return 1ul << (2 + geom_class); }

// The class of a geom of the collision space, or -1 for balls and plain geoms.
int geom_class_of(dGeomID geom);

void build_hole_geometry();
void destroy_tile_geometry();
void destroy_rail_geometry();
void add_cell_geometry(float x, float y, int levels, int kind);
void add_ramp_geometry(float x, float y, int base_level, float size, int kind);
void add_rail_geometry(float x, float y, int level, int kind, int rails);
void add_oscillating_block_geometry(float x, float y, int level);
void place_moving_block(float x, float y, int z, float size, int mode);
void remove_last_moving_block();
