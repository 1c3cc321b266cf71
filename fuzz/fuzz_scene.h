// Shared by the targets that read a scene's entries: one scene, made anew each run, of a world that
// lives for the whole process, with the test stand-ins in every import slot.
#pragma once

#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "world/world_scene.h"

inline ActiveWorld& fuzz_area() {
  static ActiveWorld* area = nullptr;
  if (!area) {
    use_test_imports();
    area = new ActiveWorld("FUZZ\\FUZZ");
  }
  return *area;
}

// The run's scene.
inline WorldScene* fuzz_scene() {
  return fuzz_area().add_scene("fuzz", make_box(1024, 2048, -5000, 9216, 10240, 5000));
}

// The run's scene goes.
inline void fuzz_scene_done() {
  fuzz_area().world.delete_scene(fuzz_area().world.scene_count());
}
