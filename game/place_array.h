// The places of the scenario (global `place_array`): 1-based record numbers that stay valid while
// places are deleted; a deleted record answers null and its slot is taken again by the next place,
// the most recently freed first.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"
#include "game/place.h"

class SaveReader;
class SaveWriter;
class World;

class PlaceArray {
 public:
  PlaceArray() = default;
  ~PlaceArray();
  PlaceArray(const PlaceArray&) = delete;
  PlaceArray& operator=(const PlaceArray&) = delete;

  void init() {}
  // Deletes every place from the last to the first and empties the array, free slots included.
  void clear();
  // A new zeroed place; answers its record number.
  int add();
  void del(int recno);
  bool is_deleted(int recno) const { return (*this)[recno] == nullptr; }
  Place* operator[](int recno) const;
  // Record count, free slots included.
  int size() const { return static_cast<int>(places_.size()); }
  const std::vector<int32_t>& free_slots() const { return free_slots_; }

  // The first place (lowest number) whose name matches without regard to case, 0 when none.
  int find_by_name(const char* text) const;
  // The first place of the world whose area holds the point, 0 when none.
  int find_by_position(const D3DVECTOR& at, const World* world) const;
  void process(uint32_t frame_ms);
  void update_all();

  // The saved section in object-array form: each place's record, then its world's record number
  // when it has a world. `world_number` and `find_world` turn worlds into numbers and back.
  int write(SaveWriter& w, int (*world_number)(const World*)) const;
  int read(SaveReader& r, World* (*find_world)(int));

 private:
  std::vector<Place*> places_;
  std::vector<int32_t> free_slots_;
};

extern PlaceArray place_array;
