// The SDATE table of special dates (global `s_date_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class SDateRes {
 public:
  void init() {}
  void deinit() {}
};

extern SDateRes s_date_res;
