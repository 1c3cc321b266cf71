// The places of the scenario (global `place_array`): 1-based record numbers that stay valid while
// places are deleted; a deleted record answers null and its slot is taken again by the next place,
// the most recently freed first. Deleting a record that is 0, past the end or already free is fatal
// ("PlaceArray[]").
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"
#include "foundation/record_array.h"
#include "game/place.h"

class SaveReader;
class SaveWriter;
class World;

class PlaceArray {
 public:
  PlaceArray() : places_("PlaceArray") {}
  ~PlaceArray();
  PlaceArray(const PlaceArray&) = delete;
  PlaceArray& operator=(const PlaceArray&) = delete;

  void init() {}
  // Deletes every place from the last to the first and empties the array, free slots included.
  void clear();
  // A new zeroed place; answers its record number.
  int add();
  void del(int recno);
  bool is_deleted(int recno) const { return places_.is_free(recno); }
  Place* operator[](int recno) const { return places_[recno]; }
  // Record count, free slots included.
  int size() const { return places_.size(); }
  const std::vector<int32_t>& free_slots() const { return places_.free_list(); }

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
  RecordArray<Place> places_;
};

extern PlaceArray place_array;
