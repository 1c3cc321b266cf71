// The buy interface screen (global `buy_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it; a shop asked
// for is recorded and never shown, so a script waiting for it to close goes on at once.
#pragma once

#include <cstdint>

class BuyInterface {
 public:
  void build() {}
  void free() {}
  void open(int32_t mode) {
    open_mode = mode;
    ++open_requests;
  }
  bool is_active() const { return false; }

  // The facility and the customer of the open shop (record numbers).
  int32_t facility = 0;
  int32_t customer = 0;
  int32_t open_mode = 0;
  int32_t open_requests = 0;
};

extern BuyInterface buy_interface;
