// The news of the scenario (global `news_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class NewsArray {
 public:
  void init() {}
  void deinit() {}
};

extern NewsArray news_array;
