// What the world layer imports from the layers above it (global `world_imports`): reading and
// freeing the walk areas and track graphs of its scenes, and handing the walk areas to the collision
// world while loaded. The top layer connects every slot at start-up; an unset slot is a fatal error
// naming it.
#pragma once

#include <cstdint>

#include "foundation/import.h"

class PathSpace;
class TrackRes;

struct WorldImports {
  // The walk area in `file`, in the scene's own coordinates; nullptr when the file does not exist.
  // A damaged file is a fatal error naming it.
  Import<PathSpace*(const char*)> load_walk_area{"world.load_walk_area"};
  // Frees a walk area that load_walk_area returned.
  Import<void(PathSpace*)> free_walk_area{"world.free_walk_area"};
  // A loaded scene's two walk areas (the second may be the first) become walkable: the scene origin
  // and box (minimum x, y, z, then maximum x, y, z) in world units; `name` names the walk area.
  Import<void(PathSpace*, PathSpace*, int32_t, int32_t, const float*, const char*)> attach_walk_areas{
      "world.attach_walk_areas"};
  // The scene is released: its walk areas stop being walkable.
  Import<void(PathSpace*, PathSpace*)> detach_walk_areas{"world.detach_walk_areas"};

  // The track graph in `file` with (x, y) added to its nodes. A damaged file is a fatal error naming it.
  Import<TrackRes*(const char*, float, float)> load_tracks{"world.load_tracks"};
  // Frees a track graph that load_tracks returned.
  Import<void(TrackRes*)> free_tracks{"world.free_tracks"};

  template <class F>
  void each(F&& f) {
    f(load_walk_area), f(free_walk_area), f(attach_walk_areas), f(detach_walk_areas), f(load_tracks),
        f(free_tracks);
  }
};

extern WorldImports world_imports;
