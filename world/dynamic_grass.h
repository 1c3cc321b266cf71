// The dynamic grass around the camera (global `dynamic_grass`). The ground near the point the view
// camera looks at is divided into cells of 192 x 192 units; a cell that comes into range gets one
// merged grass mesh made from the grass type of the ground material that covers most of it, a cell
// that leaves the range loses it. The meshes fade with distance and sway together in a simulated
// wind (the tops follow `bend` through the second blend matrix of their vertices).
#pragma once

#include <cstdint>
#include <vector>

#include "data/grass_res.h"
#include "engine3d/math3d.h"

class Actor;
class Plane;
class SceneSector;
class World;
class WorldScene;

struct GrassCell {
  WorldScene* scene = nullptr;
  BBox box;
  int16_t x = 0, y = 0;  // minimum corner in 64-unit steps, multiples of 3
  SceneSector* sector = nullptr;
  Actor* actor = nullptr;
};

// The wind that bends every grass top.
struct GrassWind {
  D3DVECTOR bend{10.0f, 0.0f, 0.0f};
  D3DVECTOR bend_velocity{0.0f, 0.0f, 0.0f};
  D3DVECTOR gust{0.0f, 0.0f, 0.0f};
  float gust_time = 0.0f;  // > 0: the gust's time left; <= 0: calm, counting down to -10

  // One step of `game_ms` milliseconds of game time (at most 50 count).
  void step(float game_ms);
};

// Pure rules of the grass, shared by the update and its tests.
namespace grass {
constexpr int CELL = 64;        // grid step of cell positions
constexpr int CELL_SIZE = 192;  // side of a grass cell
constexpr int MAX_ITEM_TYPES = 100;
constexpr int MATERIAL_COUNTERS = 256;
constexpr int MAX_VERTICES = 3275;
constexpr int MAX_INDICES = 13106;

// Cells an array has room for with a field of radius s.
int capacity(float s);
// The first and last cell position (multiples of 3, in 64-unit steps) along one axis.
void cell_range(float t, float s, int& lo, int& hi);
// New cells one update may make.
int budget(int cell_count, float s);
// The dominant ground material of the points (-1 and numbers beyond the counters or the scene's
// material count add to the total only); -1 when it covers fewer than half of them.
int dominant_material(const int16_t* points, int n, int material_count);
// 0 place, 1 lower by 10, 2 skip a copy with these slopes for walk-area cells (cx, cy).
int slope_rule(float sx, float sy, float cell_x, float cell_y);
// The fade at horizontal distance d: shown, tint on and its alpha.
void fade(float d, float s, bool& shown, bool& tinted, int& alpha);
// The blend weight of a vertex at model height z of a model whose top is `top`.
float blend_weight(float top, float z);
}  // namespace grass

class DynamicGrass {
 public:
  ~DynamicGrass() { deinit(); }

  // `range` and `enabled` come from the options.
  void init(int range, int enabled);
  void deinit();
  void set_field_size(int size);
  // Grass is drawn only while enabled (the camera modes that show the hero from near switch it).
  void enable(int flag);
  // The per-logic-pass step around the view camera's target on the current world.
  void update();
  // The same around `target` on `world`, `game_ms` the frame's game time.
  void update_at(const D3DVECTOR& target, World* world, float game_ms);
  // The cells of a released scene lose their actors (the cells stay).
  void remove_scene(WorldScene* scene);

  static int find_cell(const GrassCell* list, int count, int x, int y);
  int find_item_type(int item_type) const;
  void fill_cell(GrassCell& cell);
  // Merges one model, placed by the transform, into the cell's mesh; false when the mesh is full.
  bool add_model(const Plane& model, GrassCell& cell, const D3DMATRIX& transform);

  int cell_total() const { return cell_count; }
  const GrassCell& cell(int i) const { return cells[static_cast<size_t>(i)]; }
  int capacity_now() const { return static_cast<int>(cells.size()); }

  float field_size = 100.0f;
  int enabled = 0;
  int cell_count = 0;
  int next_cell_count = 0;
  int item_types[grass::MAX_ITEM_TYPES] = {};
  int item_type_count = 0;
  GrassWind wind;
  // The configured density in percent (copies per placement).
  int density = 100;

 private:
  void drop_actor(GrassCell& cell);
  // The model of a placement's item type, with a reference held on the type; null when it has none
  // or the table of referenced types is full.
  const Plane* item_model(const GrassPlacement& placement);
  void finish_cell(GrassCell& cell);

  std::vector<GrassCell> cells;
  std::vector<GrassCell> next_cells;
  // The mesh a cell's copies merge into while it fills; it becomes the actor's definition after.
  Plane* building_ = nullptr;
};

extern DynamicGrass dynamic_grass;
