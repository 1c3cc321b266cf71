// A unit in profile form, kept as the bytes of its parts: the unit's 1074-byte saved image
// (game/unit_image.h, which the unit record writes and reads), its 59-byte attribute block, its
// learned upgrades and its equipment (entries and the three inventory grids with their slot
// records). Profiles and the profile section of saved games carry heroes in this form.
#pragma once

#include <array>
#include <cstdint>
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

class StoredUnit {
 public:
  static constexpr uint32_t IMAGE_SIZE = unit_image::SIZE;
  // The attribute block is the image's ability block, stored again.
  static constexpr uint32_t ATTRIBUTES_SIZE = unit_image::ABILITIES.size;
  static constexpr uint32_t UPGRADE_SIZE = 8;
  // Where the image keeps the equipment's presence word.
  static constexpr uint32_t EQUIPMENT_AT = unit_image::EQUIPMENT.at;

  StoredUnit() : image(IMAGE_SIZE, 0), attributes(ATTRIBUTES_SIZE, 0) {}

  // The image's fields, read in place.
  unit_image::View fields() const { return unit_image::View(image.data()); }

  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  std::vector<uint8_t> image;
  std::vector<uint8_t> attributes;
  bool has_upgrades = false;
  std::vector<uint8_t> upgrades;  // UPGRADE_SIZE bytes per entry
  std::unique_ptr<StoredEquipment> equipment;
};
