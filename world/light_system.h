// The light system of the played world: the time-of-day keys (each with its sky scattering block)
// and the current scattering block, which the scene hands to the shader cache when it draws.
#pragma once

#include <string>
#include <vector>

#include "engine3d/scatter_params.h"

class LightSystem {
 public:
  // A time-of-day key: its name and the scattering block of that time.
  struct Key {
    std::string name;
    ScatterParams scatter;
  };

  // The scattering values of the current light set.
  ScatterParams& scatter_params() { return current_scatter_; }

  // Appends a key; answers its 1-based index.
  int add_key(const std::string& name, const ScatterParams& scatter);
  void clear_keys() { keys_.clear(); }
  // 1-based index of the key with this name (compared without regard to case); -1 when none.
  int find_key(const char* name) const;
  // Key n (1-based), or null.
  Key* key(int n);
  int key_count() const { return static_cast<int>(keys_.size()); }

 private:
  ScatterParams current_scatter_;
  std::vector<Key> keys_;
};

extern LightSystem light_system;
