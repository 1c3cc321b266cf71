// A unit kept as the bytes of its parts, in the two forms files hold units in. Saved games keep
// every unit (and the scenario's fallen officers) as a full unit record; profiles keep heroes in the
// shorter profile form. Both forms are written and read here, once:
//
//   unit record: the 1074-byte image (game/unit_image.h), the 88-byte troop when the unit leads one,
//     the 59-byte attribute block, the learned upgrades, the equipment (entries and the three
//     inventory grids with their slot records), the action queue (current action and the queued
//     ones, 33 bytes each), the two crew arrays, the two waypoint lists, the world's number;
//   profile form: the image, the attribute block, the learned upgrades and the equipment.
//
// The image's presence words (troop, equipment, action queue, world) say which parts follow; the
// learned upgrades carry their own 4-byte presence record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/unit_image.h"

class SaveWriter;
class SaveReader;

struct StoredGrid {
  std::vector<std::vector<uint8_t>> rows;   // occupancy bytes of each row
  std::vector<std::vector<uint8_t>> slots;  // 24-byte slot records; empty for a free index
  std::vector<int32_t> free_slots;
};

struct StoredEquipment {
  static constexpr uint32_t RECORD_SIZE = 30;
  static constexpr uint32_t ENTRY_SIZE = 18;
  std::array<uint8_t, RECORD_SIZE> record{};
  // Hand 0, hand 1, ammunition, two-handed (the order they are written in); empty when not set.
  std::array<std::vector<uint8_t>, 4> entries;
  std::array<std::unique_ptr<StoredGrid>, 3> grids;
};

// A waypoint list: its start and its records in storage order, 36 bytes each.
struct StoredPath {
  static constexpr uint32_t WAYPOINT_SIZE = 36;
  using Waypoint = std::array<uint8_t, WAYPOINT_SIZE>;
  Waypoint start{};
  std::vector<Waypoint> points;
};

// What the reader of unit records checks the numbers it reads against: the running game's tables.
struct StoredUnitTables {
  int32_t unit_types = 0;  // valid unit types are 1..unit_types
  int32_t nations = 0;     // valid nations are 0 (none) ..nations
  // The crew places of a valid unit type; they size the two crew arrays.
  std::function<int32_t(int16_t type)> crew_count;
};

class StoredUnit {
 public:
  enum class Form : uint8_t { profile, record };

  static constexpr uint32_t IMAGE_SIZE = unit_image::SIZE;
  // The attribute block is the image's ability block, stored again.
  static constexpr uint32_t ATTRIBUTES_SIZE = unit_image::ABILITIES.size;
  static constexpr uint32_t UPGRADE_SIZE = 8;
  static constexpr uint32_t TROOP_SIZE = 88;
  static constexpr uint32_t ACTION_SIZE = 33;
  // Where the image keeps the equipment's presence word.
  static constexpr uint32_t EQUIPMENT_AT = unit_image::EQUIPMENT.at;
  // Where the troop record keeps its member count (i8), and the most members a troop holds.
  static constexpr uint32_t TROOP_MEMBER_COUNT_AT = 2;
  static constexpr int32_t MAX_TROOP_MEMBERS = 20;
  // The most crew places, queued actions and waypoints a unit record may hold.
  static constexpr int32_t MAX_CREW = 64;
  static constexpr uint32_t MAX_QUEUED_ACTIONS = 4096;
  static constexpr uint32_t MAX_WAYPOINTS = 65536;

  using Action = std::array<uint8_t, ACTION_SIZE>;

  StoredUnit() : image(IMAGE_SIZE, 0), attributes(ATTRIBUTES_SIZE, 0) {}

  // The image's fields, read in place.
  unit_image::View fields() const { return unit_image::View(image.data()); }

  // Answers 1, or 0 at the first failure. The record form's reader checks the unit type, the
  // nation, the troop's member count and every count against `tables` and the file before they
  // size anything (without tables only against the file); a presence word other than 0 and 1, or
  // one whose part does not follow, fails the reader.
  int write(SaveWriter& w, Form form = Form::profile) const;
  int read(SaveReader& r, Form form = Form::profile, const StoredUnitTables* tables = nullptr);

  std::vector<uint8_t> image;
  std::vector<uint8_t> attributes;
  bool has_upgrades = false;
  std::vector<uint8_t> upgrades;  // UPGRADE_SIZE bytes per entry
  std::unique_ptr<StoredEquipment> equipment;

  // ---- the unit record's further parts ---------------------------------------------------------
  std::vector<uint8_t> troop;  // TROOP_SIZE bytes while the unit leads a troop, else empty
  bool has_action_queue = false;
  Action current_action{};
  std::vector<Action> queued_actions;
  std::vector<int32_t> crew, crew_b;  // one value per crew place of the unit type
  std::array<StoredPath, 2> paths;
  uint16_t world = 0;  // the world's record number when the image says the unit has one
};
