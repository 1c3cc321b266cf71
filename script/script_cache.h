// The cache of compiled scripts (global `script_cache`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ScriptCache {
 public:
  void init() {}
  void clear() {}
};

extern ScriptCache script_cache;
