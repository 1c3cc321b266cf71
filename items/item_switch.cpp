/*
 * Passes a unit's interaction on to one linked item as a new trigger. The link starts as a name,
 * which on_trigger swaps for an item number before it looks at the trigger's type. Name and number
 * are both saved, so a switch saved before that lookup can still make it after loading.
 */
#include "items/item_switch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "game/save_stream.h"
#include "game/trigger_system.h"
#include "items/item_array.h"

void ItemSwitch::set_linked_name(const char* name) {
  // Clearing all 65 bytes first keeps the tail of a longer earlier name out of the saved block.
  std::memset(linked_name, 0, sizeof linked_name);
  std::snprintf(linked_name, 64, "%s", name ? name : "");
}

int ItemSwitch::on_trigger(int trigger_recno) {
  const Trigger* t = trigger_system[trigger_recno];
  if (!t) return 1;
  if (linked_name[0]) {
    linked_item = item_array.find_by_name(linked_name);
    if (!linked_item)
      error_reporter.warn(
          "The switch \"%s\" names the item \"%s\", which the map does not hold: it does nothing.", name,
          linked_name);
    // The name is cleared even when nothing was found, so the search and its warning do not repeat
    // on every trigger.
    std::memset(linked_name, 0, sizeof linked_name);
  }
  if (t->type != TriggerSystem::INTERACT || !trigger_mask) return 1;
  const Item* target = item_array[linked_item];
  if (!target || t->source_kind != TriggerSystem::FROM_UNIT || !can_be_used_by(t->source)) return 1;
  const uint32_t now = frame_clock.game_ms;
  // The trigger is addressed by the target's update_number, although the link itself holds its
  // item_array number.
  trigger_system.add(trigger_mask, TriggerSystem::TO_ITEMS, target->update_number, TriggerSystem::FROM_ITEM,
                     recno, 1, position.x, position.y, position.z, 1.0f, 0, now, now, 1, nullptr, 0);
  return 1;
}

void ItemSwitch::write_switch_block(std::vector<uint8_t>& out) const {
  bytes::Writer w(out);
  w.bytes(linked_name, LINKED_NAME_SIZE);
  w.i32(linked_item);
}

bool ItemSwitch::read_switch_block(const uint8_t in[BLOCK_SIZE]) {
  bytes::Reader r(in, BLOCK_SIZE);
  // Read into locals first, so a refused block leaves both fields unchanged.
  char saved[LINKED_NAME_SIZE];
  r.bytes(saved, LINKED_NAME_SIZE);
  const int32_t item = r.i32();
  if (!std::memchr(saved, 0, sizeof saved) || item < 0) return false;
  std::memcpy(linked_name, saved, sizeof linked_name);
  linked_item = item;
  return true;
}

int ItemSwitch::save(SaveWriter& w) const {
  return save_with_block(w, [this](std::vector<uint8_t>& block) { write_switch_block(block); });
}

int ItemSwitch::load(SaveReader& r) {
  return load_with_block(r, BLOCK_SIZE, "switch",
                         [this](const uint8_t* block) { return read_switch_block(block); });
}
