/*
 * Places animated wave actors and shows those near the controlled unit. The waves share one model
 * and one animation, loaded by the first add and kept until free. Each update finds the unit's
 * place and sector, then update_around hides far waves and puts near ones into a sector. load must
 * come first, since update does nothing without it.
 */
#include "world/water_wave_array.h"

#include <memory>
#include <string>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/model.h"
#include "models/plane.h"
#include "world/camera_manager.h"
#include "world/water_array.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_imports.h"

WaterWaveArray water_wave_array;

WaterWaveArray::WaterWaveArray() : waves_("WaterWaveArray") {}

WaterWaveArray::~WaterWaveArray() {
  free();
}

void WaterWaveArray::load() {
  if (loaded) return;
  radius = RADIUS;
  loaded = 1;
}

void WaterWaveArray::load_model() {
  if (model_tried) return;
  // Set before the files are checked, so missing files are looked for only once until free clears
  // the flag.
  model_tried = 1;
  // A data folder without the wave effect has no waves to draw: they are placed without a model.
  const std::string model_file = std::string(MODEL_DIR) + NAME + ".AM1";
  const std::string anim_file = std::string(ANIM_DIR) + NAME + ".AM2";
  if (!Misc::file_exists(model_file.c_str()) || !Misc::file_exists(anim_file.c_str())) return;
  animation = new AnimDef();
  animation->load(ANIM_DIR, NAME, 0);
  model = new ActorDef();
  model->load(MODEL_DIR, NAME, 0, 1, animation);
  if (model->model && model->model->plane) {
    Plane* p = model->model->plane;
    for (int i = 0; i < p->material_count; ++i) p->material(i).state_d |= 0x100;
  }
}

int WaterWaveArray::add(float x, float y, float z, float heading, float pitch, float roll) {
  load_model();
  auto a = std::make_unique<Actor>();
  a->definition = model;
  a->animation = animation;
  a->init();
  if (animation) a->set_action(animation, "default", frame_clock.game_ms, 1, 0, 0.0f);
  a->set_position(D3DVECTOR{x, y, z});
  a->set_angles(heading, pitch, roll);
  return waves_.add(std::move(a));
}

void WaterWaveArray::remove_all() {
  for (auto [recno, a] : waves_) {
    // update_around gives sectors the actor's address, so the actor must leave its sector before
    // clear destroys it.
    if (a.sector) a.sector->remove_actor(&a);
    a.deinit();
  }
  waves_.clear();
}

// The waves go first because their actors point to the shared model and animation. Clearing both
// flags lets load and load_model run again.
void WaterWaveArray::free() {
  remove_all();
  delete model;
  model = nullptr;
  delete animation;
  animation = nullptr;
  loaded = 0;
  model_tried = 0;
}

void WaterWaveArray::update() {
  if (!loaded) return;
  D3DVECTOR at;
  bool riding = false;
  const int32_t unit = world_imports.controlled_unit();
  // Without a controlled unit or a place for it, the waves stay as the last update left them.
  if (!unit || !world_imports.unit_place(unit, at, riding)) return;
  // The unit's own sector: the first of the current world's sectors whose exact box holds it.
  SceneSector* own = nullptr;
  World* world = camera_manager.world ? camera_manager.world : world_array.current;
  if (world && world->engine_scene()) {
    BBox point;
    point.min = point.max = at;
    int n = 0;
    SceneSector* const* list = world->engine_scene()->sectors_in_box(point, n);
    for (int i = 0; i < n && !own; ++i)
      if (list[i]->exact_box.contains(at)) own = list[i];
    // When no exact box holds the unit, the first sector found around the point stands in.
    if (!own && n > 0) own = list[0];
  }
  update_around(at, own);
}

void WaterWaveArray::update_around(const D3DVECTOR& at, SceneSector* own_sector) {
  const float r = float(radius);
  BBox box;
  // Height counts too: with radius 800, a unit at z 100 shows waves from z -700 to 900.
  box.min = D3DVECTOR{at.x - r, at.y - r, at.z - r};
  box.max = D3DVECTOR{at.x + r, at.y + r, at.z + r};
  for (auto [recno, a] : waves_.backward()) {
    D3DVECTOR p;
    a.get_position(p);
    if (!box.contains(p)) {
      // A hidden wave is not taken out of its sector here.
      a.set_visible(0);
      continue;
    }
    const WaterRegion* region = water_array.find_region(p, radius);
    // A region whose scene is released has no sector, so its waves fall back to the unit's own.
    SceneSector* target = region && region->sector ? region->sector : own_sector;
    if (target) target->add_actor(&a);
    a.set_visible(1);
  }
}
