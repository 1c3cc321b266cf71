// The shops' sale lists, "SELLITEM.RES" (global `sell_item_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class SellItemRes {
 public:
  void init() {}
  void deinit() {}
};

extern SellItemRes sell_item_res;
