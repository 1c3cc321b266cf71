// A lever, bell rope or the like (item class 13), linked by name to another item of the map. A
// unit using it sends its trigger type (the trigger mask) to that item alone, which opens or closes
// a gate, for example. The link is looked up once, on the first trigger that reaches the switch.
#pragma once

#include <cstdint>
#include <vector>

#include "items/item.h"

class ItemSwitch final : public Item {
 public:
  static constexpr int LINKED_NAME_SIZE = 65;
  static constexpr uint32_t BLOCK_SIZE = 69;

  int on_trigger(int trigger_recno) override;
  Item* as_switch() override { return this; }
  int save(SaveWriter& w) const override;
  int load(SaveReader& r) override;

  // The map's "TriggerItemName" (at most 63 characters are kept).
  void set_linked_name(const char* name);

  void write_switch_block(std::vector<uint8_t>& out) const;
  // False for a damaged block (a name without its end, a negative record number).
  bool read_switch_block(const uint8_t in[BLOCK_SIZE]);

  char linked_name[LINKED_NAME_SIZE] = {};
  int32_t linked_item = 0;  // item_array number, 0 until found
};
