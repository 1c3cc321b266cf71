// A unit's state changed by record number: its default weapons put back into its hands.
#include "units/unit_state.h"

#include "data/item_res.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "units/unit.h"
#include "units/unit_array.h"

namespace {

// The hand's item while it still exists, else a new item of the equipment entry's type (0 for none).
int16_t hand_weapon(int16_t held, const ItemEntry* entry) {
  if (held && item_array[held]) return held;
  return entry && entry->type ? static_cast<int16_t>(item_array.create(entry->type)) : int16_t{0};
}

void put_in_hand(Unit& u, int16_t item_recno, int32_t hand) {
  Item* item = item_recno > 0 ? item_array[item_recno] : nullptr;
  if (!item) return;
  item->enter_world();
  const ItemInfo* info = item_res[item->item_type];
  u.set_hand_item(item_recno, info ? info->attach_bone : 0, hand == 1, nullptr);
}

}  // namespace

int32_t get_default_weapon(int32_t recno) {
  Unit* u = unit_array[recno];
  if (!u) return 0;
  const UnitEquipment* eq = u->equipment.get();
  if (!eq) return 1;
  if (eq->hand_mode == 2) {
    put_in_hand(*u, hand_weapon(u->left_hand_item, eq->ranged_item()), 1);
  } else if (eq->hand_mode == 1) {
    put_in_hand(*u, hand_weapon(u->right_hand_item, eq->hand_slot(0)), 0);
    put_in_hand(*u, hand_weapon(u->left_hand_item, eq->hand_slot(1)), 1);
  }
  return 1;
}
