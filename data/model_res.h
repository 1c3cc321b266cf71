// The model table: the MODEL and MORPH tables and the models they load (global `model_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ModelRes {
 public:
  void init() {}
  void deinit() {}
};

extern ModelRes model_res;
