// A world made active with one scene whose single sector, 40000 wide, holds the bodies of the units
// that stand in it: searches and the sight test find units by those bodies.
#pragma once

#include <deque>

#include "engine3d/math3d.h"
#include "engine3d/scene_sector.h"
#include "models/actor.h"
#include "tests/support/one_sector_scene.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/world.h"
#include "world/world_scene.h"

struct StandingScene {
  World world;
  WorldScene* scene = nullptr;
  SceneSector* sector = nullptr;
  std::deque<Actor> bodies;

  void open() {
    BBox b;
    b.min = {-20000, -20000, -5000};
    b.max = {20000, 20000, 5000};
    world.init(1, "AREA\\AREA", nullptr, &b);
    world.nodes_read = 1;
    world.activate();
    scene = world.scene(world.add_scenes(1));
    scene->box = b;
    sector = one_sector_scene(*world.engine_scene(), b.min, b.max);
  }
  bool is_open() const { return sector != nullptr; }
  // The unit's body stands in the sector.
  void stand(Unit& u) {
    Actor& a = bodies.emplace_back();
    a.kind = Actor::KIND_UNIT;
    a.owner = &u;
    sector->add_actor(&a);
    u.world_scene = scene;
    u.scene_sector = sector;
  }
  // The bodies leave the sector before their units go.
  void clear_bodies() {
    if (!sector) return;
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->world_scene = nullptr, u->scene_sector = nullptr;
    sector->remove_all_actors();
    bodies.clear();
  }
  void close() {
    clear_bodies();
    if (sector) world.deinit();
    scene = nullptr;
    sector = nullptr;
  }
};
