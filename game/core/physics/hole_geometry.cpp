// The static collision geometry of the hole, built from the hole grid, and the moving blocks.
#include "core/physics/hole_geometry.h"

#include "core/physics/physics_world.h"
#include "scene/view_state.h"

namespace {

// Per-cell maxima: four solid pieces (a ramp on a column), six railings, eight cup pieces.
dGeomID solid_geoms[4 * GRID_CELLS];
// Railings made by add_rail_geometry all land here: the four edge bars, the two diagonals and the
// side rails of ramps.
dGeomID rail_geoms[6 * GRID_CELLS];
// A cup cell fills eight slots: four corner pieces and four walls around the opening.
dGeomID cup_piece_geoms[8 * GRID_CELLS];
dGeomID cup_trigger_geoms[GRID_CELLS];
// Bounded by MAX_WARPS rather than by cells; add_box silently drops warp pads beyond it.
dGeomID warp_trigger_geoms[MAX_WARPS];
dGeomID water_geoms[GRID_CELLS];
dGeomID sand_geoms[GRID_CELLS];
dGeomID bumper_cap_geoms[4 * GRID_CELLS];
dGeomID bumper_post_geoms[GRID_CELLS];
// One table per belt direction, reached as GEOM_CONVEYOR + direction, so the four tables must stay
// consecutive in geom_tables.
dGeomID conveyor_geoms[4][GRID_CELLS];

// Single-precision angles, as the hole has always been built with.
constexpr float RAMP_TILT = 0.4636476f;  // atan(1/2): one level over one cell
constexpr float QUARTER_PI = 0.7853982f;
constexpr float HALF_PI = 1.5707964f;
constexpr float THREE_QUARTER_PI = 2.3561945f;
constexpr double SLAB_LENGTH = 71.55417527999327;  // sqrt(64^2 + 32^2)

// Heights outside the grid's levels would give ODE negative or overflowing box sizes.
int usable_level(int level) { return level < 0 ? 0 : (level > MAX_LEVEL ? MAX_LEVEL : level); }

// Adds a box to a table; a full table takes nothing (it never fills from a legal grid).
dGeomID add_box(int geom_class, double lx, double ly, double lz, double cx, double cy,
                double cz) {
  // Every box goes into the table of its class. Category bits name the class and collide bits
  // admit only balls, so static geoms never test against one another. Callers get null when the
  // table is full or there is no space.
  GeomTable& table = geom_tables[geom_class];
  if (table.count >= table.capacity || physics.collision_space == nullptr) return nullptr;
  dGeomID box = dCreateBox(physics.collision_space, lx, ly, lz);
  dGeomSetPosition(box, cx, cy, cz);
  dGeomSetCategoryBits(box, category_of(geom_class));
  dGeomSetCollideBits(box, CATEGORY_BALL);
  table.geoms[table.count++] = box;
  return box;
}

// Null-tolerant because add_box returns null when a table is full.
void rotate(dGeomID geom, float ax, float ay, float az, float angle) {
  if (geom == nullptr) return;
  dMatrix3 r;
  dRFromAxisAndAngle(r, ax, ay, az, angle);
  dGeomSetRotation(geom, r);
}

// A column of `levels` levels: centred on the ground, its top at the floor height.
void add_column(float x, float y, int levels) {
  // The box is centred at z 0, so its top sits at 32 * levels: three levels give a height of 192
  // and a top at 96.
  add_box(GEOM_SOLID, 64, 64, 64.0 * levels, x + 32, y + 32, 0);
}

// The lower part under a 10-unit surface layer (sand, belt, raised warp pad).
void add_shortened_column(float x, float y, int levels) {
  // The top lands at 32 * levels - 10, and the 10-unit layer centred at 32 * levels - 5 fills the
  // gap. With two levels the column ends at 54 and the layer spans 54 to 64.
  add_box(GEOM_SOLID, 64, 64, 64.0 * levels - 20, x + 32, y + 32, 0);
}

void add_conveyor_geometry(float x, float y, int levels, float size, int direction) {
  add_shortened_column(x, y, levels);
  // `direction` picks one of the four conveyor tables; add_cell_geometry derives it from the kind.
  add_box(GEOM_CONVEYOR + direction, size, size, 10, x + 32, y + 32, 32.0 * levels - 5);
}

void add_warp_geometry(float x, float y, int levels, float size) {
  // A warp on the ground is only a 1-unit trigger pad at z 0, with no column beneath it.
  if (levels == 0) {
    add_box(GEOM_WARP_TRIGGER, size, size, 1, x + 32, y + 32, 0);
    return;
  }
  add_shortened_column(x, y, levels);
  add_box(GEOM_WARP_TRIGGER, size, size, 10, x + 32, y + 32, 32.0 * levels - 5);
}

void add_water_geometry(float x, float y, int levels, float size) {
  // The 32-tall water box spans the top level, from 32 * (levels - 1) to 32 * levels. The column
  // below fills the rest, so one level of water lies directly on the ground.
  add_box(GEOM_WATER, size, size, 32, x + 32, y + 32, 32.0 * levels - 16);
  if (levels > 1) add_column(x, y, levels - 1);
}

void add_sand_geometry(float x, float y, int levels, float size) {
  add_shortened_column(x, y, levels);
  add_box(GEOM_SAND, size, size, 10, x + 32, y + 32, 32.0 * levels - 5);
}

// Four caps, turned by 0, 45, 90 and 135 degrees about z, form a star above a capsule post. A
// ground bumper gets no column.
void add_bumper_geometry(float x, float y, int levels, float size) {
  const float cap_angles[4] = {0, QUARTER_PI, HALF_PI, THREE_QUARTER_PI};
  for (int k = 0; k < 4; ++k) {
    dGeomID cap = add_box(GEOM_BUMPER_CAP, 36, 18, 2, x + 32, y + 32, 32.0 * levels + 21);
    if (k > 0) rotate(cap, 0, 0, 1, cap_angles[k]);
  }
  GeomTable& posts = geom_tables[GEOM_BUMPER_POST];
  // The capsule is made by hand because add_box only makes boxes, but it keeps the same capacity
  // and space checks.
  if (posts.count < posts.capacity && physics.collision_space != nullptr) {
    dGeomID post = dCreateCapsule(physics.collision_space, 6, 14);
    dGeomSetPosition(post, x + 32, y + 32, 32.0 * levels + 10);
    dGeomSetCategoryBits(post, category_of(GEOM_BUMPER_POST));
    dGeomSetCollideBits(post, CATEGORY_BALL);
    posts.geoms[posts.count++] = post;
  }
  if (levels > 0) add_column(x, y, levels);
}

// `size` is not used; the column always covers a full 64-unit cell.
void add_column_geometry(float x, float y, int levels, float size) { add_column(x, y, levels); }

// The handles are destroyed but left in the array; resetting count means they are overwritten from
// index 0 on the next build.
void destroy_table(int geom_class) {
  GeomTable& table = geom_tables[geom_class];
  for (int k = 0; k < table.count; ++k) dGeomDestroy(table.geoms[k]);
  table.count = 0;
}

}  // namespace

// Tables are reached as geom_tables[class], so the order must follow the GEOM_* indices, and each
// capacity must equal its array's length.
GeomTable geom_tables[GEOM_TABLE_COUNT] = {
    {solid_geoms, 0, 4 * GRID_CELLS},
    {rail_geoms, 0, 6 * GRID_CELLS},
    {cup_piece_geoms, 0, 8 * GRID_CELLS},
    {cup_trigger_geoms, 0, GRID_CELLS},
    {warp_trigger_geoms, 0, MAX_WARPS},
    {water_geoms, 0, GRID_CELLS},
    {sand_geoms, 0, GRID_CELLS},
    {bumper_cap_geoms, 0, 4 * GRID_CELLS},
    {bumper_post_geoms, 0, GRID_CELLS},
    {conveyor_geoms[0], 0, GRID_CELLS},
    {conveyor_geoms[1], 0, GRID_CELLS},
    {conveyor_geoms[2], 0, GRID_CELLS},
    {conveyor_geoms[3], 0, GRID_CELLS},
};
// 1-based: slots 1 to moving_block_count hold blocks and slot 0 stays unused, hence the extra
// slot.
dGeomID moving_blocks[GRID_CELLS + 1];
int moving_block_count = 0;
// 0-based index of the block the next move call positions; the block itself sits at
// moving_blocks[cursor + 1].
int moving_block_cursor = 0;

// Bits must equal one class's category exactly, so moving blocks (CATEGORY_PLAIN) and any geom
// with other bits give -1.
int geom_class_of(dGeomID geom) {
  unsigned long bits = dGeomGetCategoryBits(geom);
  for (int c = 0; c < GEOM_TABLE_COUNT; ++c)
    if (bits == category_of(c)) return c;
  return -1;
}

// Rails, cup pieces and cup triggers are left alone here; destroy_rail_geometry removes them.
void destroy_tile_geometry() {
  destroy_table(GEOM_SOLID);
  for (int d = 0; d < 4; ++d) destroy_table(GEOM_CONVEYOR + d);
  for (int k = 1; k <= moving_block_count; ++k) dGeomDestroy(moving_blocks[k]);
  moving_block_count = 0;
  moving_block_cursor = 0;
  destroy_table(GEOM_WARP_TRIGGER);
  destroy_table(GEOM_WATER);
  destroy_table(GEOM_SAND);
  destroy_table(GEOM_BUMPER_CAP);
  destroy_table(GEOM_BUMPER_POST);
}

void destroy_rail_geometry() {
  destroy_table(GEOM_RAIL);
  destroy_table(GEOM_CUP_PIECE);
  destroy_table(GEOM_CUP_TRIGGER);
}

// Both destroy calls come first, so rebuilding the same hole replaces its geoms instead of
// stacking a second copy.
void build_hole_geometry() {
  destroy_tile_geometry();
  destroy_rail_geometry();
  for (int i = 0; i < GRID_SIZE; ++i) {
    for (int j = 0; j < GRID_SIZE; ++j) {
      const float x = static_cast<float>(cell_corner(i));
      const float y = static_cast<float>(cell_corner(j));
      const int kind = hole_grid.cell_kind[i][j];
      const int level = usable_level(hole_grid.height[i][j]);
      const int rails = hole_grid.rail_flags[i][j];

      // A cup, or positive rail flags with no railing bit, leave the cell open at the top.
      const bool open = rails > 0 && ((rails & CUP) != 0 || (rails & 0x3F) == 0);
      // Warp entries are encoded as kinds -100 to -199.
      const bool warp_entry = kind <= -100 && kind >= -199;
      // Raised cells get solid geometry unless open at the top. On level 0, only warp entries and
      // bumpers get any. An open cup cell on level 2 gets no column here; its walls come from
      // add_rail_geometry.
      if ((level != 0 && !open) || (level == 0 && (warp_entry || kind == KIND_BUMPER))) {
        // A ramp on level L sits on L - 1 levels of grass and rises from 32 * (L - 1) to 32 * L
        // across the cell.
        if (is_ramp_kind(kind)) {
          if (level > 1) add_cell_geometry(x, y, level - 1, KIND_GRASS);
          add_ramp_geometry(x, y, level - 1, static_cast<float>(CELL_SIZE), kind);
        } else {
          add_cell_geometry(x, y, level, kind);
        }
      }
      // Negative flags get through too: add_rail_geometry builds ramp rails from them, then stops
      // before the bit tests.
      if (rails != 0) add_rail_geometry(x, y, level, kind, rails);
      // The oscillating block is added on top of whatever the cell already built.
      if (kind == KIND_OSCILLATING_BLOCK) add_oscillating_block_geometry(x, y, level);
    }
  }
}

void add_cell_geometry(float x, float y, int levels, int kind) {
  const float size = static_cast<float>(CELL_SIZE);
  levels = usable_level(levels);
  // Conveyor kinds become a direction through kind + 5, which selects the conveyor table.
  if (kind >= KIND_CONVEYOR_NEG_Y && kind <= KIND_CONVEYOR_NEG_X)
    add_conveyor_geometry(x, y, levels, size, kind + 5);
  else if (kind <= -100 && kind >= -199)
    add_warp_geometry(x, y, levels, size);
  else if (kind == KIND_WATER)
    add_water_geometry(x, y, levels, size);
  else if (kind == KIND_SAND)
    add_sand_geometry(x, y, levels, size);
  else if (kind == KIND_BUMPER)
    add_bumper_geometry(x, y, levels, size);
  else
    add_column_geometry(x, y, levels, size);
}

// A slab tilted by RAMP_TILT forms the slope, a tilted filler sits under it and an upright riser
// sits at the high edge. Kinds 0 and 2 slope along y and tilt about x; kinds 1 and 3 slope along x
// and tilt about y.
void add_ramp_geometry(float x, float y, int base_level, float size, int kind) {
  const double z0 = 32.0 * usable_level(base_level);
  const double cx = x + size / 2, cy = y + size / 2;
  const bool along_y = kind == 0 || kind == 2;
  // Kinds 0 and 1 tilt one way about their axis, kinds 2 and 3 the other.
  const float tilt = (kind == 0 || kind == 1) ? RAMP_TILT : -RAMP_TILT;
  const float ax = along_y ? 1.0f : 0.0f, ay = along_y ? 0.0f : 1.0f;
  // Offsets toward the low edge for the filler and toward the high edge for the riser.
  static const double filler_shift[4][2] = {{0, -3.2}, {3.2, 0}, {0, 3.2}, {-3.2, 0}};
  static const double riser_shift[4][2] = {{0, 25.6}, {-25.6, 0}, {0, -25.6}, {25.6, 0}};
  // Indexes the shift tables, so only the low two bits of the kind choose the direction.
  const int k = kind & 3;

  dGeomID slab = along_y ? add_box(GEOM_SOLID, size, SLAB_LENGTH, 1, cx, cy, z0 + 15.4409830056596)
                         : add_box(GEOM_SOLID, SLAB_LENGTH, size, 1, cx, cy, z0 + 15.4409830056596);
  rotate(slab, ax, ay, 0, tilt);
  const double filler_along = 57.24334022, filler_thick = 14.31083506;
  dGeomID filler =
      along_y ? add_box(GEOM_SOLID, size, filler_along, filler_thick, cx + filler_shift[k][0],
                        cy + filler_shift[k][1], z0 + 6.400000002)
              : add_box(GEOM_SOLID, filler_along, size, filler_thick, cx + filler_shift[k][0],
                        cy + filler_shift[k][1], z0 + 6.400000002);
  rotate(filler, ax, ay, 0, tilt);
  // The riser, 12.8 wide and 25.6 tall, spans z0 to z0 + 25.6. Shifted 25.6 from the centre, it
  // reaches 19.2 to 32, flush with the high edge.
  if (along_y)
    add_box(GEOM_SOLID, size, 12.8, 25.6, cx + riser_shift[k][0], cy + riser_shift[k][1], z0 + 12.8);
  else
    add_box(GEOM_SOLID, 12.8, size, 25.6, cx + riser_shift[k][0], cy + riser_shift[k][1], z0 + 12.8);
}

// Ramp rails use the same base level, L - 1, as add_ramp_geometry, so they follow the slab's tilt
// and height.
void add_rail_geometry(float x, float y, int level, int kind, int rails) {
  level = usable_level(level);
  if (is_ramp_kind(kind)) {
    const bool along_y = kind == 0 || kind == 2;
    const float tilt = (kind == 0 || kind == 1) ? RAMP_TILT : -RAMP_TILT;
    const double z = 32.0 * (level - 1) + 16 + 4.472135955;
    const double shift = 2.236067977;  // toward the low edge
    const bool near = rails == RAMP_RAIL_NEAR || rails == RAMP_RAIL_BOTH;
    const bool far = rails == RAMP_RAIL_FAR || rails == RAMP_RAIL_BOTH;
    for (int side = 0; side < 2; ++side) {
      if (!(side == 0 ? near : far)) continue;
      // The 10-wide rails centred at 5 and 59 hug the cell's sides, covering 0 to 10 and 54 to 64.
      const double across = side == 0 ? 5 : 59;
      dGeomID rail;
      if (along_y) {
        const double cy = kind == 0 ? y + 32 - shift : y + 32 + shift;
        rail = add_box(GEOM_RAIL, 10, SLAB_LENGTH, 10, x + across, cy, z);
        rotate(rail, 1, 0, 0, tilt);
      } else {
        const double cx = kind == 1 ? x + 32 + shift : x + 32 - shift;
        rail = add_box(GEOM_RAIL, SLAB_LENGTH, 10, 10, cx, y + across, z);
        rotate(rail, 0, 1, 0, tilt);
      }
    }
  }
  if (rails <= 0) return;

  // Bars 10 tall centred at 32 * level + 5 stand on the floor top, 32 * level, along the cell's
  // edges.
  const double z = 32.0 * level + 5;
  if (rails & RAIL_POS_Y) add_box(GEOM_RAIL, 64, 10, 10, x + 32, y + 59, z);
  if (rails & RAIL_POS_X) add_box(GEOM_RAIL, 10, 64, 10, x + 59, y + 32, z);
  if (rails & RAIL_NEG_Y) add_box(GEOM_RAIL, 64, 10, 10, x + 32, y + 5, z);
  if (rails & RAIL_NEG_X) add_box(GEOM_RAIL, 10, 64, 10, x + 5, y + 32, z);
  const double diagonal = 80.50966799;  // the cell's diagonal less 10
  if (rails & RAIL_DIAGONAL_RISING)
    rotate(add_box(GEOM_RAIL, 10, diagonal, 10, x + 32, y + 32, z), 0, 0, 1, -QUARTER_PI);
  if (rails & RAIL_DIAGONAL_FALLING)
    rotate(add_box(GEOM_RAIL, 10, diagonal, 10, x + 32, y + 32, z), 0, 0, 1, QUARTER_PI);

  if (!(rails & CUP)) return;
  // Corner pieces cut the corners of the 28 x 28 opening.
  const double corners[4][2] = {{46, 46}, {18, 46}, {18, 18}, {46, 18}};
  const double corner = 11.59797974;
  for (int k = 0; k < 4; ++k) {
    // Each corner piece is 32 tall, centred at 32 * level - 16, so it fills the cup's top level.
    dGeomID piece = add_box(GEOM_CUP_PIECE, corner, corner, 32, x + corners[k][0],
                            y + corners[k][1], 32.0 * level - 16);
    rotate(piece, 0, 0, 1, (k % 2 == 0) ? QUARTER_PI : -QUARTER_PI);
  }
  // Walls as tall as columns: two 64 x 18 along the y edges and two 18 x 28 between them. Together
  // they leave the opening from 18 to 46 on both axes.
  const double floor_height = 64.0 * level;
  add_box(GEOM_CUP_PIECE, 64, 18, floor_height, x + 32, y + 9, 0);
  add_box(GEOM_CUP_PIECE, 18, 28, floor_height, x + 55, y + 32, 0);
  add_box(GEOM_CUP_PIECE, 64, 18, floor_height, x + 32, y + 55, 0);
  add_box(GEOM_CUP_PIECE, 18, 28, floor_height, x + 9, y + 32, 0);
  // The trigger spans 32 * level - 32 to 32 * level - 22, one level down inside the opening.
  add_box(GEOM_CUP_TRIGGER, 28, 28, 10, x + 32, y + 32, 32.0 * level - 27);
}

namespace {

// The top of an oscillating block's box at an animation tick, as its drawing moves it.
int moving_block_top(int level, int tick) {
  // The block rises 32 units over ticks 0 to 60, holds through 240, sinks by 300 and then rests at
  // base. At level 2 and tick 30 the top is 64 + 16 = 80, truncated to int.
  const float base = 32.0f * usable_level(level);
  float top;
  if (tick <= 60)
    top = base + static_cast<float>(tick) / 60.0f * 32.0f;
  else if (tick <= 240)
    top = base + 32.0f;
  else if (tick <= 300)
    top = base + static_cast<float>(300 - tick) / 60.0f * 32.0f;
  else
    top = base;
  return static_cast<int>(top);
}

}  // namespace

void add_oscillating_block_geometry(float x, float y, int level) {
  // Created in mode 0 with a 64-unit cube at the current animation_tick's height.
  place_moving_block(x, y, moving_block_top(level, animation_tick), 64, 0);
}

// `z` is the block's top, so the centre is z - size / 2. Mode 0 appends a new block. Any other
// mode moves the block at the cursor and advances it round-robin, so a run of calls in creation
// order moves each block once.
void place_moving_block(float x, float y, int z, float size, int mode) {
  const double cx = x + size / 2, cy = y + size / 2, cz = static_cast<double>(z) - size / 2;
  if (mode == 0) {
    // Blocks fill slots 1 to GRID_CELLS, so creation stops at GRID_CELLS.
    if (moving_block_count >= GRID_CELLS || physics.collision_space == nullptr) return;
    dGeomID block = dCreateBox(physics.collision_space, size, size, size);
    dGeomSetPosition(block, cx, cy, cz);
    // CATEGORY_PLAIN belongs to no table, so these blocks are tracked and destroyed only through
    // moving_blocks.
    dGeomSetCategoryBits(block, CATEGORY_PLAIN);
    dGeomSetCollideBits(block, CATEGORY_BALL);
    moving_blocks[++moving_block_count] = block;
    return;
  }
  if (moving_block_count <= 0) return;
  // Resets a cursor left out of range, as after remove_last_moving_block shrinks the count.
  if (moving_block_cursor < 0 || moving_block_cursor >= moving_block_count) moving_block_cursor = 0;
  dGeomSetPosition(moving_blocks[moving_block_cursor + 1], cx, cy, cz);
  if (++moving_block_cursor >= moving_block_count) moving_block_cursor = 0;
}

// Removes the newest block; the cursor is put back in range on the next move.
void remove_last_moving_block() {
  if (moving_block_count <= 0) return;
  dGeomDestroy(moving_blocks[moving_block_count]);
  moving_blocks[moving_block_count] = nullptr;
  --moving_block_count;
}
