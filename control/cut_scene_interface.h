// The cut-scene mode (global `cut_scene_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class CutSceneInterface {
 public:
  void init() {}
  void deinit() {}
  // While a cut scene runs.
  int is_active() const { return active; }
  // Ends a running cut scene without its closing steps.
  void stop() {}
  // Forgets a cut scene of the last part. Cut scenes are not built yet: this says so once.
  void reset();

  // Set while a cut scene runs; nothing starts one yet (tests set it).
  int active = 0;
};

extern CutSceneInterface cut_scene_interface;
