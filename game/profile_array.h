// The player profiles (global `profile_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ProfileArray {
 public:
  // With `read_files` set, the profiles in "SAVE\\" are read.
  void init(int /*read_files*/) {}
  void deinit() {}
};

extern ProfileArray profile_array;
