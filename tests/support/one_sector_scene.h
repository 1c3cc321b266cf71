// A scene over the box from `min` to `max` with one sector over all of it and its tree built;
// answers the sector.
#pragma once

#include "engine3d/math3d.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"

inline SceneSector* one_sector_scene(Scene& scene, const D3DVECTOR& min, const D3DVECTOR& max) {
  BBox bounds;
  bounds.min = min;
  bounds.max = max;
  scene.clear(&bounds);
  SceneSector* sector = scene.add_sector();
  sector->init(bounds);
  scene.build_tree();
  return sector;
}
