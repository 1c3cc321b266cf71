// The grass types, "DYNGRASS.RES" (global `grass_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class GrassRes {
 public:
  void init() {}
  void deinit() {}
};

extern GrassRes grass_res;
