// What the item lists read of the item types, handed in by the loading: a type by name and the
// lowest level of a type. Unset functions answer 0.
#pragma once

#include <cstdint>
#include <functional>

struct ItemLookup {
  std::function<int16_t(const char* name)> find;  // 0 when unknown
  std::function<int16_t(int16_t type)> min_level;
  int16_t type_of(const char* name) const { return find ? find(name) : 0; }
  int16_t lowest_level(int16_t type) const { return type && min_level ? min_level(type) : 0; }
};
