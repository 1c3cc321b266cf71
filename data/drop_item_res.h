// The item drop table, "DROPITEM.RES" (global `drop_item_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class DropItemRes {
 public:
  void init() {}
  void deinit() {}
};

extern DropItemRes drop_item_res;
