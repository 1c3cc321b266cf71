// The buy interface screen (global `buy_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class BuyInterface {
 public:
  void build() {}
  void free() {}
};

extern BuyInterface buy_interface;
