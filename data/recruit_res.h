// The recruiting lists, "RECRUIT.RES" (global `recruit_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class RecruitRes {
 public:
  void init() {}
  void deinit() {}
};

extern RecruitRes recruit_res;
