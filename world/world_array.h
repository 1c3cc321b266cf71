// The map areas of the scenario (global `world_array`) and the current one, the only active area.
#pragma once

#include <cstdint>

#include "foundation/record_array.h"

class SaveReader;
class SaveWriter;
class World;

class WorldArray {
 public:
  WorldArray();
  ~WorldArray();
  WorldArray(const WorldArray&) = delete;
  WorldArray& operator=(const WorldArray&) = delete;

  void init();
  void deinit();
  // A new world (constructed only); answers its record number. Freed records are filled first, the
  // most recently freed first.
  int add();
  // Deleting a record that is 0, past the end or already free is fatal ("WorldArray[]").
  void del(int recno);
  bool is_deleted(int recno) const { return worlds_.is_free(recno); }
  // The world, or null for an empty or unknown record.
  World* operator[](int recno) const { return worlds_[recno]; }
  // Deactivates the current world and activates the new one (0: none).
  void set_current(int recno);
  // The newest world with the name (without regard to case), 0 when none.
  int find_by_name(const char* text) const;
  int size() const { return worlds_.size(); }

  // The saved-game section: each world's record, its engine scene's record when it has one (only
  // the world bounds in it mean anything) and its scenes' records. Reading replaces the worlds (and
  // drops the places, which stand in them) and makes the current one again from its map.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  int32_t initialised = 0;
  int32_t current_recno = 0;
  World* current = nullptr;

 private:
  RecordArray<World> worlds_;
};

extern WorldArray world_array;
