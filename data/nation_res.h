// The NATION table (global `nation_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class NationRes {
 public:
  void init() {}
  void deinit() {}
};

extern NationRes nation_res;
