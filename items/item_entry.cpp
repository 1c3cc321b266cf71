/*
 * Fills stacks and converts an entry to and from its fixed 18-byte record. add_count takes its
 * limit from room, and write and read must keep the same byte offsets.
 */
#include "items/item_entry.h"

#include <algorithm>

#include "data/item_res.h"
#include "foundation/byte_io.h"

int32_t ItemEntry::room() const {
  const ItemInfo* info = item_res[type];
  if (!info || count < 0) return 0;
  return std::max<int32_t>(0, int32_t{info->stack_max} - count);
}

void ItemEntry::add_count(int32_t& amount) {
  if (amount <= 0) return;
  const int32_t moved = std::min(amount, room());
  // moved never exceeds room(): with a maximum of 20 and a count of 15, an amount of 8 moves 5 and
  // leaves 3.
  count = static_cast<int16_t>(count + moved);
  amount -= moved;
}

void ItemEntry::write(uint8_t* out) const {
  bytes::put_u16(out, uint16_t(type));
  bytes::put_u16(out + 2, uint16_t(count));
  bytes::put_u16(out + 4, uint16_t(level));
  bytes::put_u32(out + 6, uint32_t(values[OWNER_VALUE]));
  bytes::put_u32(out + 10, 0);
  bytes::put_u32(out + 14, uint32_t(values[OWNER_EXTRA]));
}

void ItemEntry::read(const uint8_t* in) {
  type = bytes::get_i16(in);
  count = bytes::get_i16(in + 2);
  level = bytes::get_i16(in + 4);
  values[OWNER_VALUE] = bytes::get_i32(in + 6);
  values[OWNER_REFERENCE] = 0;
  values[OWNER_EXTRA] = bytes::get_i32(in + 14);
}
