// The grass types, "ITEM\DYNGRASS.RES" (global `grass_res`): named lists of grass models that the
// dynamic grass plants on the ground material of the same name, with counts, chances and angles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One placement of a grass type: an item type whose model is planted `count` times (scaled by the
// density option) with the chance `probability` percent; angles in radians (a < 0: any heading).
struct GrassPlacement {
  int16_t item_type = 0;
  int16_t count = 0;
  int16_t probability = 0;
  float a = 0.0f;
  float b = 0.0f;
  char item_name[33] = {};  // the item type's name, by which its model is found
};

// A grass type of the grass table.
struct GrassType {
  int16_t recno = 0;
  char name[33] = {};
  std::vector<GrassPlacement> placements;
};

class GrassRes {
 public:
  static constexpr const char* PACK_PATH = "ITEM\\DYNGRASS.RES";

  ~GrassRes() { deinit(); }

  // Reads the pack when it exists; a damaged entry is a fatal error naming the pack and entry.
  void init();
  void deinit();
  // Reads one entry's text (`pack` and `entry` name it in errors) into a new type; answers its number.
  int add_from_text(const uint8_t* data, uint32_t size, const char* pack, const char* entry);

  // 1-based number of the type with that name (any case), 0 none.
  int find(const char* name) const;
  // The type named name + "_M" + n, else the one named name, else 0.
  int find_variant(const char* name, int n) const;
  // No range check, as the callers know their numbers.
  const GrassType& operator[](int recno) const { return types_[static_cast<size_t>(recno - 1)]; }
  int size() const { return static_cast<int>(types_.size()); }

  uint8_t loaded = 0;

 private:
  std::vector<GrassType> types_;
};

extern GrassRes grass_res;
