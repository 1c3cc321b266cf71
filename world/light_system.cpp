#include "world/light_system.h"

#include "foundation/misc.h"

LightSystem light_system;

int LightSystem::add_key(const std::string& name, const ScatterParams& scatter) {
  keys_.push_back(Key{name, scatter});
  return key_count();
}

int LightSystem::find_key(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < keys_.size(); ++i)
    if (Misc::equal_nocase(keys_[i].name.c_str(), name)) return static_cast<int>(i) + 1;
  return -1;
}

LightSystem::Key* LightSystem::key(int n) {
  return n >= 1 && n <= key_count() ? &keys_[static_cast<size_t>(n - 1)] : nullptr;
}
