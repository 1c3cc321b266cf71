// An item lying on the ground: what can be picked up (an `ItemEntry`) and where it lies. The stack
// is linked into the item-stack list of the world scene that holds its position and remembers the
// scene sector there, so that units find the items near them by the sectors around them. The item
// object of `item_array` that shows it owns the stack.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"
#include "items/item_entry.h"
#include "world/world_scene.h"

class SceneSector;
class SaveReader;
class SaveWriter;
class World;

class SectorEntry {
 public:
  // The saved record: the entry, position, heading, nation, item, then seven 4-byte pointer slots.
  static constexpr uint32_t RECORD_SIZE = 66;

  SectorEntry() = default;
  ~SectorEntry() { unlink(); }
  SectorEntry(const SectorEntry&) = delete;
  SectorEntry& operator=(const SectorEntry&) = delete;

  // A changed world unlinks the stack; the next position change links it again.
  void set_world(World* to);
  void set_position(float x, float y, float z);
  void set_heading(float h) { heading = h; }
  // Moves the stack to the sector (and scene list) that holds its position; a position outside
  // every sector leaves it where it was.
  void relink();
  void unlink();

  // Appends the record.
  void write_record(std::vector<uint8_t>& out) const;
  // Reads the record; the links stay empty (world and sector are found again by position).
  void read_record(const uint8_t in[RECORD_SIZE]);

  ItemEntry entry;
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float heading = 0.0f;
  int16_t owner_nation = 0;
  int16_t item = 0;  // record number of its item object in item_array
  World* world = nullptr;
  SceneSector* sector = nullptr;
  SceneListLinks scene_links;  // the item-stack list of its world scene
};
