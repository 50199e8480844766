// The five tile sets ("Default", "Marble", "Wood", "Electronics", "Space"), their
// backgrounds and the plain line texture.
#include <functional>

#include "materials.h"
#include "output.h"
#include "tile_features.h"

namespace {

// Every tile picture is N × N apart from mud, built with N/2 as its second size, and the 64 × 64
// line texture.
constexpr int N = 128;

// One set's pictures. half_other and seam are not saved as files; save_set combines them with
// grass into half_grass.bmp.
struct TileSet {
  // Defaults to an empty string so the path concatenation in save_set always has a valid pointer.
  const char* name = "";
  Image bottom_grass, edge, grass, half_other, mud, warp, zone, water, sand, block_moving, conveyor, tee;
  Rgb seam;
};

void save_set(Output& out, const TileSet& s) {
  // Every set writes the same twelve file names under textures/<name>/, so each set needs its own
  // name.
  std::string dir = std::string("textures/") + s.name + "/";
  out.picture(dir + "bottom_grass.bmp", s.bottom_grass);
  out.picture(dir + "edge.bmp", s.edge);
  out.picture(dir + "half_grass.bmp", half_grass(s.grass, s.half_other, s.seam));
  out.picture(dir + "grass.bmp", s.grass);
  out.picture(dir + "warp.bmp", s.warp);
  out.picture(dir + "zone.bmp", s.zone);
  out.picture(dir + "water.bmp", s.water);
  out.picture(dir + "sand.bmp", s.sand);
  out.picture(dir + "block_moving.bmp", s.block_moving);
  out.picture(dir + "mud.bmp", s.mud);
  out.picture(dir + "conveyor.bmp", s.conveyor);
  out.picture(dir + "tee.bmp", s.tee);
}

// Seeds are grouped by set: 101–108 here, 2xx for Marble, 3xx Wood, 4xx Electronics, 5xx Space and
// 6xx the backgrounds. Changing one picture's seed therefore leaves the others unchanged.
TileSet default_set() {
  TileSet s;
  s.name = "Default";
  s.grass = turf(N, N, rgb8(38, 105, 30), rgb8(110, 180, 60), 101);
  s.bottom_grass = turf(N, N, rgb8(40, 80, 25), rgb8(105, 140, 50), 102, 1.6f);
  s.edge = cobblestone(N, N, rgb8(150, 145, 135), rgb8(60, 55, 50), 4, 103);
  s.mud = soil(N, N / 2, rgb8(70, 45, 25), rgb8(150, 110, 70), 104);
  // half_other repeats mud's colours and seed 104 at full size, so the non-grass half of the
  // corner matches the mud tile.
  s.half_other = soil(N, N, rgb8(70, 45, 25), rgb8(150, 110, 70), 104);
  s.warp = warp_vortex(N, rgb8(30, 10, 70), rgb8(190, 120, 255), 105);
  s.zone = warp_zone(N, rgb8(10, 30, 60), rgb8(120, 220, 255));
  s.water = water_surface(N, rgb8(20, 70, 160), rgb8(170, 220, 255), 106);
  s.sand = sand_surface(N, rgb8(235, 210, 150), 107);
  s.block_moving = hazard_block(N, rgb8(250, 200, 30), rgb8(30, 30, 30));
  s.conveyor = conveyor_belt(N, rgb8(70, 72, 78), rgb8(240, 190, 40));
  // The tee's surface is a separate turf with its own seed, 108, not the grass picture.
  s.tee = tee_mat(turf(N, N, rgb8(38, 105, 30), rgb8(110, 180, 60), 108), rgb8(60, 150, 60), rgb8(250, 250, 240));
  s.seam = rgb8(220, 235, 200);
  return s;
}

TileSet marble_set() {
  TileSet s;
  s.name = "Marble";
  s.grass = marble(N, N, rgb8(30, 100, 70), rgb8(200, 235, 215), 201);
  s.bottom_grass = checker_tiles(N, N, rgb8(235, 232, 225), rgb8(35, 35, 40), 2, 202);
  s.edge = marble(N, N, rgb8(120, 30, 35), rgb8(235, 200, 190), 203, 0.8f);
  s.mud = marble(N, N / 2, rgb8(225, 222, 215), rgb8(110, 110, 120), 204, 0.9f);
  s.half_other = marble(N, N, rgb8(225, 222, 215), rgb8(110, 110, 120), 204, 0.9f);
  s.warp = warp_vortex(N, rgb8(60, 20, 10), rgb8(255, 200, 90), 205);
  s.zone = warp_zone(N, rgb8(40, 30, 10), rgb8(255, 220, 120));
  s.water = water_surface(N, rgb8(10, 90, 110), rgb8(180, 250, 240), 206);
  s.sand = sand_surface(N, rgb8(240, 236, 228), 207);  // crushed marble
  // inlaid_block takes its size from the face picture, here N × N.
  s.block_moving = inlaid_block(marble(N, N, rgb8(200, 120, 120), rgb8(250, 230, 225), 210), rgb8(215, 175, 70),
                                rgb8(30, 30, 35));
  s.conveyor = conveyor_belt(N, rgb8(80, 70, 65), rgb8(220, 190, 120));
  s.tee = tee_mat(marble(N, N, rgb8(30, 100, 70), rgb8(200, 235, 215), 208), rgb8(170, 40, 45),
                  rgb8(255, 230, 160));
  s.seam = rgb8(240, 215, 140);
  return s;
}

TileSet wood_set() {
  TileSet s;
  s.name = "Wood";
  s.grass = wood_planks(N, N, rgb8(150, 100, 50), rgb8(225, 180, 120), 4, 301);
  s.bottom_grass = parquet(N, N, rgb8(110, 65, 30), rgb8(200, 140, 80), 2, 302);
  s.edge = wood_planks(N, N, rgb8(45, 25, 12), rgb8(110, 65, 35), 8, 303);
  // mud uses 2 planks at its halved size, where half_other uses 4 at full size.
  s.mud = wood_planks(N, N / 2, rgb8(70, 40, 20), rgb8(140, 90, 50), 2, 304);
  s.half_other = wood_planks(N, N, rgb8(70, 40, 20), rgb8(140, 90, 50), 4, 304);
  s.warp = warp_vortex(N, rgb8(20, 50, 20), rgb8(150, 255, 120), 305);
  s.zone = warp_zone(N, rgb8(40, 25, 10), rgb8(255, 190, 90));
  s.water = water_surface(N, rgb8(20, 80, 120), rgb8(170, 230, 240), 306);
  s.sand = sand_surface(N, rgb8(220, 160, 95), 307);  // sawdust
  s.block_moving = crate_block(N, rgb8(120, 75, 35), rgb8(210, 160, 95), 308);
  s.conveyor = conveyor_belt(N, rgb8(90, 70, 55), rgb8(200, 160, 90));
  s.tee = tee_mat(wood_planks(N, N, rgb8(150, 100, 50), rgb8(225, 180, 120), 4, 309), rgb8(40, 110, 50),
                  rgb8(250, 245, 220));
  s.seam = rgb8(60, 35, 15);
  return s;
}

TileSet electronics_set() {
  TileSet s;
  s.name = "Electronics";
  s.grass = circuit_board(N, N, rgb8(25, 110, 45), rgb8(60, 170, 80), rgb8(225, 185, 80), 16, 401);
  s.bottom_grass = circuit_board(N, N, rgb8(15, 50, 80), rgb8(40, 110, 160), rgb8(200, 200, 210), 16, 402);
  s.edge = heatsink(N, N, 8, 403);
  s.mud = board_layers(N, N / 2, 404);
  // Unlike the other sets, half_other here is a darker board rather than the mud picture at full
  // size.
  s.half_other = circuit_board(N, N, rgb8(10, 30, 20), rgb8(30, 70, 40), rgb8(160, 130, 60), 16, 410);
  s.warp = warp_vortex(N, rgb8(0, 30, 40), rgb8(80, 255, 240), 405);
  s.zone = warp_zone(N, rgb8(30, 0, 40), rgb8(255, 100, 240));
  s.water = water_surface(N, rgb8(0, 60, 120), rgb8(120, 240, 255), 406);
  s.sand = sand_surface(N, rgb8(190, 195, 205), 407);
  s.block_moving = chip_block(N);
  s.conveyor = conveyor_belt(N, rgb8(60, 62, 70), rgb8(120, 200, 230));
  s.tee = tee_mat(circuit_board(N, N, rgb8(25, 110, 45), rgb8(60, 170, 80), rgb8(225, 185, 80), 16, 408),
                  rgb8(30, 60, 140), rgb8(240, 240, 255));
  s.seam = rgb8(240, 210, 110);
  return s;
}

TileSet space_set() {
  TileSet s;
  s.name = "Space";
  s.grass = hex_deck(N, N, rgb8(55, 50, 120), rgb8(130, 200, 255), 501);
  s.bottom_grass = starfield(N, N, rgb8(60, 20, 90), rgb8(20, 60, 120), 0.7f, 90, 502);
  s.edge = starfield(N, N, rgb8(110, 20, 60), rgb8(40, 10, 90), 0.9f, 60, 503);
  s.mud = hull_plates(N, N / 2, rgb8(110, 115, 135), 2, 504);
  s.half_other = hull_plates(N, N, rgb8(110, 115, 135), 2, 504);
  s.warp = warp_vortex(N, rgb8(40, 0, 50), rgb8(255, 120, 220), 505);
  s.zone = warp_zone(N, rgb8(0, 20, 50), rgb8(120, 255, 200));
  s.water = water_surface(N, rgb8(60, 0, 110), rgb8(120, 255, 255), 506);
  s.sand = sand_surface(N, rgb8(175, 170, 165), 507);
  s.block_moving = energy_block(N, rgb8(90, 200, 255));
  s.conveyor = conveyor_belt(N, rgb8(55, 55, 75), rgb8(150, 120, 255));
  s.tee = tee_mat(hex_deck(N, N, rgb8(55, 50, 120), rgb8(130, 200, 255), 508), rgb8(150, 60, 160),
                  rgb8(255, 240, 255));
  s.seam = rgb8(150, 220, 255);
  return s;
}

// Moon dust gets a few craters on top of the grains.
void add_craters(Image& img, std::uint32_t seed) {
  // Each call places six craters anywhere in the picture. Each is a translucent dark disc plus a
  // pale ring offset by (-0.8, +0.8).
  Random rnd(seed);
  for (int i = 0; i < 6; ++i) {
    float x = rnd.range(0, img.width), y = rnd.range(0, img.height), r = rnd.range(4, 11);
    fill_disc(img, x, y, r, Rgb{0.35f, 0.34f, 0.33f}, 0.35f, true);
    draw_ring(img, x - 0.8f, y + 0.8f, r, 1.6f, Rgb{0.9f, 0.9f, 0.88f}, 0.5f, true);
  }
}

}  // namespace

void write_tile_sets(Output& out) {
  // Sets are built, saved and dropped one at a time, so only one TileSet's pictures exist at once.
  const std::function<TileSet()> builders[] = {default_set, marble_set, wood_set, electronics_set, space_set};
  for (const auto& build : builders) {
    TileSet s = build();
    // Craters are keyed on the exact name string, so the Space set's name and this test must
    // agree.
    if (std::string(s.name) == "Space") add_craters(s.sand, 509);
    save_set(out, s);
  }
  // Backgrounds: one picture per 64 screen pixels behind the hole, so small and calm.
  Image sky(N, N);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      // Pixel centres map into (0, 1). Noise between 0.35 and 0.8 blends from dark to light blue,
      // and values above 0.8 stay light.
      float c = periodic_fbm((x + 0.5f) / N, (y + 0.5f) / N, 2, 5, 601);
      sky.at(x, y) = mix(rgb8(30, 70, 120), rgb8(120, 170, 215), smoothstep(0.35f, 0.8f, c));
    }
  out.picture("textures/default.bmp", sky);
  out.picture("textures/wood.bmp", wood_planks(N, N, rgb8(40, 22, 10), rgb8(95, 55, 28), 4, 602));
  out.picture("textures/marble.bmp", marble(N, N, rgb8(30, 30, 34), rgb8(200, 170, 100), 603, 1.1f));
  out.picture("textures/electronics.bmp",
              circuit_board(N, N, rgb8(10, 25, 45), rgb8(20, 90, 120), rgb8(90, 200, 220), 16, 604));
  out.picture("textures/space.bmp", starfield(N, N, rgb8(70, 20, 100), rgb8(20, 40, 110), 0.6f, 70, 605));
  // The line texture is plain white, 64 × 64.
  out.picture("textures/line_texture.bmp", Image(64, 64, Rgb{1, 1, 1}));
}
