// What the world layer imports from the layers above it (global `world_imports`): reading and
// freeing the walk areas and track graphs of its scenes. The top layer connects every slot at start-up; an
// unset slot is a fatal error naming it.
#pragma once

#include "foundation/import.h"

class PathSpace;
class TrackRes;

struct WorldImports {
  // The walk area in `file`, in the scene's own coordinates; nullptr when the file does not exist.
  // A damaged file is a fatal error naming it.
  Import<PathSpace*(const char*)> load_walk_area{"world.load_walk_area"};
  // Frees a walk area that load_walk_area returned.
  Import<void(PathSpace*)> free_walk_area{"world.free_walk_area"};
  // The track graph in `file` with (x, y) added to its nodes. A damaged file is a fatal error naming it.
  Import<TrackRes*(const char*, float, float)> load_tracks{"world.load_tracks"};
  // Frees a track graph that load_tracks returned.
  Import<void(TrackRes*)> free_tracks{"world.free_tracks"};

  template <class F>
  void each(F&& f) {
    f(load_walk_area), f(free_walk_area), f(load_tracks), f(free_tracks);
  }
};

extern WorldImports world_imports;
