// The static hole and the floor drawn from buffer objects. The grid is compared with the one
// the batches were built from at every frame (a few microseconds), so a hole read from a
// file, an editor click or a test that sets cells all rebuild them without being told.
#define GL_GLEXT_PROTOTYPES 1
#include "scene/hole_batches.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstddef>
#include <cstring>

#include "core/hole/hole_model.h"
#include "scene/hole_mesh.h"
#include "scene/objects.h"
#include "scene/scene_rules.h"
#include "scene/textures.h"
#include "scene/view_state.h"

namespace {

// A mesh uploaded into one buffer object of the current context.
struct GpuMesh {
  // Zero until upload generates a name; replaced by a fresh GpuMesh on a context change, so the
  // new context generates its own name instead of reusing one from the old context.
  GLuint buffer = 0;
  std::vector<MeshStep> steps;
  std::vector<int> object_cells;
  bool any_railing = false;
};

// Lives for the whole run; the hole batches are replaced when the grid or the GL context
// changes, the floor's only when the context does (buffer names belong to one context).
struct BatchCache {
  // Starts null, so the first ensure_current_context call with a context current builds the floor
  // and marks the cells unbuilt.
  GLXContext context = nullptr;
  GpuMesh cells, floor_top, floor_underside;
  bool built = false;
  // Copies of the grid the cell batches were built from; they are meaningful only while built is
  // true, and grid_unchanged compares them byte by byte.
  int height[GRID_SIZE][GRID_SIZE], kind[GRID_SIZE][GRID_SIZE], rails[GRID_SIZE][GRID_SIZE];
  // -1 matches no tee until the first build copies the grid's values.
  int tee_x = -1, tee_y = -1, tee_level = -1;
};
BatchCache cache;

// Reuses the buffer name if it has one; glBufferData replaces the whole store, so a smaller mesh
// leaves no stale vertices behind. Only steps and object_cells are kept on the CPU side.
void upload(GpuMesh& gpu, HoleMesh&& mesh) {
  if (!gpu.buffer) glGenBuffers(1, &gpu.buffer);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
               mesh.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  gpu.steps = std::move(mesh.steps);
  gpu.object_cells = std::move(mesh.object_cells);
  gpu.any_railing = mesh.any_railing;
}

// A bytewise comparison of three GRID_SIZE by GRID_SIZE int arrays plus the tee. Any cell change,
// including a rail bit, forces a rebuild.
bool grid_unchanged() {
  return std::memcmp(cache.height, hole_grid.height, sizeof cache.height) == 0 &&
         std::memcmp(cache.kind, hole_grid.cell_kind, sizeof cache.kind) == 0 &&
         std::memcmp(cache.rails, hole_grid.rail_flags, sizeof cache.rails) == 0 && cache.tee_x == hole_grid.tee_x &&
         cache.tee_y == hole_grid.tee_y && cache.tee_level == hole_grid.tee_level;
}

// Runs before every floor or hole draw. The floor meshes are uploaded again only here, because
// they never depend on the grid.
void ensure_current_context() {
  GLXContext context = glXGetCurrentContext();
  if (context == cache.context) return;
  // The old context's buffers went with it (or are not ours to delete from here).
  cache.context = context;
  cache.cells = GpuMesh{};
  cache.floor_top = GpuMesh{};
  cache.floor_underside = GpuMesh{};
  // Makes the next ensure_cells_built rebuild the hole in the new context, even though the grid
  // copies still match.
  cache.built = false;
  upload(cache.floor_top, build_floor_top_mesh());
  upload(cache.floor_underside, build_floor_underside_mesh());
}

void ensure_cells_built() {
  ensure_current_context();
  // When built is false, the short circuit skips the comparison and rebuilds.
  if (cache.built && grid_unchanged()) return;
  std::memcpy(cache.height, hole_grid.height, sizeof cache.height);
  std::memcpy(cache.kind, hole_grid.cell_kind, sizeof cache.kind);
  std::memcpy(cache.rails, hole_grid.rail_flags, sizeof cache.rails);
  cache.tee_x = hole_grid.tee_x;
  cache.tee_y = hole_grid.tee_y;
  cache.tee_level = hole_grid.tee_level;
  // The copies are taken first and the mesh is built from hole_grid itself, so the next frame
  // compares against exactly what was uploaded.
  upload(cache.cells, build_hole_mesh(hole_grid));
  cache.built = true;
}

// Looked up at every draw, so textures reloaded under the same roles need no rebuild. The none
// role yields 0, but draw_step disables texturing for it before binding.
GLuint texture_of(TextureRole role) {
  switch (role) {
    case TextureRole::mud: return textures.mud;
    case TextureRole::grass: return textures.grass;
    case TextureRole::water: return textures.water;
    case TextureRole::sand: return textures.sand;
    case TextureRole::block_moving: return textures.block_moving;
    case TextureRole::half_grass: return textures.half_grass;
    case TextureRole::conveyor: return textures.conveyor;
    case TextureRole::tee: return textures.tee;
    case TextureRole::bottom_grass: return textures.bottom_grass;
    case TextureRole::edge: return textures.edge;
    case TextureRole::line: return textures.line_texture;
    case TextureRole::none: break;
  }
  return 0;
}

// Reads the current view azimuth, so wall and ramp greys follow a turning view without a rebuild.
// Fixed and per_vertex styles fall through to 1.
float shade_grey(Shade shade) {
  const float az = view.view_azimuth;
  switch (shade) {
    case Shade::x_wall: return wall_brightness(true, az);
    case Shade::y_wall: return wall_brightness(false, az);
    case Shade::ramp_0: return ramp_surface_brightness(0, az);
    case Shade::ramp_1: return ramp_surface_brightness(1, az);
    case Shade::ramp_2: return ramp_surface_brightness(2, az);
    case Shade::ramp_3: return ramp_surface_brightness(3, az);
    default: return 1;
  }
}

// The pointers are byte offsets into the bound buffer object. The colour pointer is set here, but
// its array is enabled only by per_vertex steps in draw_step.
void point_arrays_at(GLuint buffer) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const GLsizei stride = sizeof(MeshVertex);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, x)));
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, s)));
  glColorPointer(4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(offsetof(MeshVertex, rgba)));
}

void release_arrays() {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Each step sets every state it depends on: texture, colour source, blending and the texture
// matrix. Steps can therefore run in any order the builder produced.
void draw_step(const MeshStep& step) {
  const BatchStyle& s = step.style;
  if (s.texture == TextureRole::none) {
    glDisable(GL_TEXTURE_2D);
  } else {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_of(s.texture));
  }
  if (s.shade == Shade::per_vertex) {
    glEnableClientState(GL_COLOR_ARRAY);
    glShadeModel(GL_FLAT);  // as the railings leave it
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
    const float a = s.translucent ? 0.5f : 1.0f;
    if (s.shade == Shade::fixed) glColor4f(s.red, s.green, s.blue, a);
    else glColor4f(shade_grey(s.shade), shade_grey(s.shade), shade_grey(s.shade), a);
  }
  if (s.translucent) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
  }
  // The texture matrix shifts s by conveyor_scroll, for example by -0.25 for a backward belt when
  // the scroll is 0.25. It is reset to identity after the draw so later textures are not shifted.
  if (s.scroll != Scroll::none) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(s.scroll == Scroll::backward ? -conveyor_scroll : conveyor_scroll, 0, 0);
    glMatrixMode(GL_MODELVIEW);
  }
  // step.first and step.count are vertex indices into the bound buffer, not byte offsets.
  glDrawArrays(s.triangles ? GL_TRIANGLES : GL_QUADS, step.first, step.count);
  if (s.scroll != Scroll::none) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  }
  if (s.translucent) glDisable(GL_BLEND);
}

// Each entry is decoded as x index * GRID_SIZE + y index, so cell 100 with GRID_SIZE 49 gives i =
// 2, j = 2. Height and kind are read from the live hole_grid, not from the cache.
void draw_objects(const GpuMesh& mesh, const MeshStep& step) {
  for (int n = step.first; n < step.first + step.count; ++n) {
    const int i = mesh.object_cells[n] / GRID_SIZE, j = mesh.object_cells[n] % GRID_SIZE;
    const float x = static_cast<float>(cell_corner(i)), y = static_cast<float>(cell_corner(j));
    const int h = hole_grid.height[i][j], k = hole_grid.cell_kind[i][j];
    if (k == KIND_OSCILLATING_BLOCK) draw_oscillating_block(x, y, h);
    // Both ranges of pads, -100 to -199 and -200 to -299, go to draw_warp_cell, which tells them
    // apart.
    if (k >= -299 && k <= -100) draw_warp_cell(x, y, h, k);
    if (k == KIND_BUMPER) draw_bumper(x, y, h);
  }
}

// Object steps draw in immediate mode, so the vertex arrays are released around them and pointed
// at the buffer again before the next batch.
void draw_mesh(const GpuMesh& mesh) {
  point_arrays_at(mesh.buffer);
  for (const MeshStep& step : mesh.steps) {
    if (!step.objects) {
      draw_step(step);
      continue;
    }
    // The objects draw one face at a time with textures on, as after a cell's column.
    release_arrays();
    glEnable(GL_TEXTURE_2D);
    draw_objects(mesh, step);
    point_arrays_at(mesh.buffer);
  }
  release_arrays();
  // Texturing is left on for whatever draws next.
  glEnable(GL_TEXTURE_2D);
}

}  // namespace

// The floor depends only on the context, never on the grid. The underside is wound the other way,
// so the front face is flipped while it draws and set back to counter-clockwise afterwards.
void draw_floor(bool with_underside) {
  ensure_current_context();
  draw_mesh(cache.floor_top);
  if (with_underside) {
    glFrontFace(GL_CW);
    draw_mesh(cache.floor_underside);
    glFrontFace(GL_CCW);
  }
  // draw_step leaves the last batch's colour current, so white is restored here.
  glColor3f(1, 1, 1);
}

void draw_hole_cells() {
  ensure_cells_built();
  draw_mesh(cache.cells);
}
