// A crate or barrel that the player's side breaks, or a chest that a unit opens by interaction
// (item class 10). Its content, one item type at one level, drops on the spot as a ground stack
// once it has broken or opened. Boxes named "k4_food" are counted for the event scripts.
#pragma once

#include <cstdint>
#include <vector>

#include "items/item.h"

class ItemBox final : public Item {
 public:
  static constexpr uint32_t BLOCK_SIZE = 11;
  static constexpr const char* FOOD_CRATE = "k4_food";
  static constexpr const char* UNIQUE_DRAW = "unique_random_list";

  void init(int16_t type) override;
  void process() override;
  bool is_removable() override;
  int on_trigger(int trigger_recno) override;
  Item* as_box() override { return this; }
  int save(SaveWriter& w) const override;
  int load(SaveReader& r) override;

  // A chest that opens on interaction, not yet open and not locked.
  bool can_open() const;
  // Milliseconds left of the animation of the line above the current part.
  float part_time_left() const;
  // The content, as a ground stack at the box; nothing for no content. Answers the new item, 0 none.
  int32_t drop_content();

  void write_box_block(std::vector<uint8_t>& out) const;
  bool read_box_block(const uint8_t in[BLOCK_SIZE]);

  int16_t content_type = 0;
  int32_t content_level = 0;
  uint8_t locked = 0;
  int32_t done = 1;

 private:
  // One part down; false when the line's kind ends the trigger.
  bool open_step();
  // The box's sound 1 and the food crates' count.
  void opened();
};
