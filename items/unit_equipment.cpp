/*
 * Keeps the items a unit holds and wears in single entries (two hands, ranged weapon, ammunition)
 * and three grids, and turns them into stat bonuses. An obtained item enters through equip, which
 * picks a destination from the type and class codes of the item table and reports the result to
 * the game through items_imports. stat_bonus_for reads the same entries back and folds their
 * effects together one by one with combine. The accessory requirements can call back into that
 * calculation, so excluded_ carries state between nested calls. to_stored and from_stored convert
 * the whole block to and from its stored form, and loading checks the grids before accepting them.
 */
#include "items/unit_equipment.h"

#include <algorithm>
#include <climits>

#include "data/item_res.h"
#include "foundation/byte_io.h"
#include "game/stored_unit.h"
#include "items/items_imports.h"

namespace {

// Where the stored record keeps the hand mode and its entry and grid presence words.
constexpr uint32_t HAND_0_AT = 2, HAND_1_AT = 6, RANGED_AT = 10, AMMO_AT = 14;
// Indexed by the Grid enum, so the accessory grid's word is at 18, the main bag's at 22 and the
// second bag's at 26. The words are four bytes wide and follow the two-byte hand mode at offset 0.
constexpr uint32_t GRID_AT[UnitEquipment::GRID_COUNT] = {18, 22, 26};
// The stored entries' order.
enum StoredEntry { STORED_HAND_0, STORED_HAND_1, STORED_AMMO, STORED_RANGED };

// Callers compute in 64 bits and narrow here, so an overflowing sum stops at the limit instead of
// wrapping: 2147483647 + 1 stays 2147483647.
int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Entry counts and the stored hand mode are 16 bits wide; 40000 becomes 32767 rather than a
// negative number, which would read as a single piece.
int16_t small(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

std::unique_ptr<ItemEntry> make_entry(int16_t type, int16_t level, int16_t count, int32_t owner_value,
                                      int32_t owner_reference, int32_t owner_extra) {
  auto e = std::make_unique<ItemEntry>();
  e->init(type, level, count);
  e->values[ItemEntry::OWNER_VALUE] = owner_value;
  e->values[ItemEntry::OWNER_REFERENCE] = owner_reference;
  e->values[ItemEntry::OWNER_EXTRA] = owner_extra;
  return e;
}

// A deep copy, because two equipment blocks must not share an entry they each own; an empty slot
// stays empty.
std::unique_ptr<ItemEntry> copy_entry(const std::unique_ptr<ItemEntry>& e) {
  return e ? std::make_unique<ItemEntry>(*e) : nullptr;
}

// A bow (11) takes arrows (13 to 15), a crossbow (12) bolts (16 to 18).
bool ammo_fits(int32_t weapon_type_code, int32_t ammo_type_code) {
  if (weapon_type_code == 11) return ammo_type_code >= 13 && ammo_type_code <= 15;
  if (weapon_type_code == 12) return ammo_type_code >= 16 && ammo_type_code <= 18;
  return false;
}

// Answers 0 for an empty slot or a type without table data. 0 is neither a weapon nor an
// ammunition code, so comparisons against it simply fail.
int32_t type_code_of(const ItemEntry* e) {
  const ItemInfo* info = e ? item_res[e->type] : nullptr;
  return info ? info->type_code : 0;
}

// A negative count marks a single piece that does not stack, and it counts as one unit.
int32_t units_in(const ItemEntry* e) {
  return !e ? 0 : e->count < 0 ? 1 : e->count;
}

// Folds one item's value into a bonus; false when the answer is settled at once.
bool combine(int32_t code, int64_t v, int32_t& r) {
  // The code selects how values of several items add up. Each branch works on the running result
  // r, so the base that stat_bonus_for starts from matters: 100 for codes 19 and 21, 0 for the
  // others.
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 20:
      r = saturate(r + v);
      return true;
    case 9:
    case 22:
      // Each value takes its share of what is still missing to 100, so reductions approach 100
      // without adding up past it: 20 and then 50 give 20 + 80 * 50 / 100 = 60.
      r = saturate(r + (100 - int64_t{r}) * v / 100);
      return true;
    case 18:
      // The highest value wins instead of a sum. As r starts at 0, negative values have no effect.
      r = std::max<int32_t>(r, int32_t(v));
      return true;
    case 19:
      // One nonzero value brings the result to 0 whatever other items hold, so the caller can stop
      // looking.
      if (v != 0) {
        r = 0;
        return false;
      }
      return true;
    case 21:
      // r starts at 100 and is scaled by each value: 80 and then 50 give 80 and then 40.
      r = saturate(int64_t{r} * v / 100);
      return true;
    default:  // 7, 8, 10 to 17, 23: percentages compounding on a base of 100
      // The 100 is added only for the multiplication, so r stays the pure increase: 10 and then 20
      // give 10 + 110 * 20 / 100 = 32, not 30.
      r = saturate(r + (int64_t{r} + 100) * v / 100);
      return true;
  }
}

}  // namespace

// Replaces grids that already exist, so their contents are lost; ensure_grids is the variant that
// keeps them.
void UnitEquipment::create_grids(bool create) {
  if (!create) return;
  for (int g = 0; g < GRID_COUNT; ++g) {
    grids_[g] = std::make_unique<InventoryGrid>();
    grids_[g]->alloc_pages(1, GRID_COLUMNS[g], GRID_ROWS[g]);
  }
}

void UnitEquipment::ensure_grids() {
  for (int g : {MAIN_BAG, SECOND_BAG, ACCESSORY_GRID}) {
    if (grids_[g]) continue;
    grids_[g] = std::make_unique<InventoryGrid>();
    grids_[g]->alloc_pages(1, GRID_COLUMNS[g], GRID_ROWS[g]);
  }
}

void UnitEquipment::ensure_accessory_grid() {
  if (grids_[ACCESSORY_GRID]) return;
  grids_[ACCESSORY_GRID] = std::make_unique<InventoryGrid>();
  grids_[ACCESSORY_GRID]->alloc_pages(1, GRID_COLUMNS[ACCESSORY_GRID], GRID_ROWS[ACCESSORY_GRID]);
}

// Does not tell the game about the weapon in the hand; equip makes the hand_weapon call itself
// after using this.
void UnitEquipment::set_hand_slot(int set, int hand, int16_t type, int16_t level, int16_t count,
                                  int32_t owner_value, int32_t owner_reference, int32_t owner_extra) {
  if (set != 1 || (hand != 0 && hand != 1)) return;
  hands_[hand] = make_entry(type, level, count, owner_value, owner_reference, owner_extra);
}

void UnitEquipment::clear_hand_slot(int set, int hand) {
  if (set == 1 && (hand == 0 || hand == 1)) hands_[hand].reset();
}

// A refused type leaves the former entry in place. Whether the loaded ammunition fits is not
// tested here; equip tests it before calling.
bool UnitEquipment::set_ranged_slot(int16_t type, int16_t level, int16_t count, int32_t owner_value,
                                    int32_t owner_reference, int32_t owner_extra) {
  const ItemInfo* info = item_res[type];
  if (!info || (info->type_code != 11 && info->type_code != 12)) return false;
  ranged_ = make_entry(type, level, count, owner_value, owner_reference, owner_extra);
  return true;
}

void UnitEquipment::set_ammo_slot(int16_t type, int16_t level, int16_t count, int32_t owner_value,
                                  int32_t owner_reference, int32_t owner_extra) {
  ammo_ = make_entry(type, level, count, owner_value, owner_reference, owner_extra);
}

void UnitEquipment::use_ammo(int32_t n) {
  if (!ammo_) return;
  // Computed in 64 bits so that a large n cannot overflow. With 5 left, using 3 leaves 2, and
  // using 5 frees the entry, so no entry with count 0 stays behind.
  const int64_t left = int64_t{ammo_->count} - n;
  if (left < 1)
    ammo_.reset();
  else
    ammo_->count = small(left);
}

// In mode 2 both hands answer the same pointer, so code that visits both hands has to avoid
// counting the ranged weapon twice.
const ItemEntry* UnitEquipment::hand_item(int hand) const {
  if (hand != 0 && hand != 1) return nullptr;
  if (hand_mode == 1) return hands_[hand].get();
  if (hand_mode == 2) return ranged_.get();
  return nullptr;
}

namespace {

// A new slot of the item type's size at that place of the grid, holding the entry; 0 when the grid
// is missing or the cells are taken.
int32_t place_in_grid(InventoryGrid* g, const ItemEntry& entry, int32_t page, int32_t column, int32_t row) {
  const ItemInfo* info = item_res[entry.type];
  if (!g || !info) return 0;
  // A table size below 1 is treated as 1, so an item covers at least one cell.
  const int32_t w = std::max<int32_t>(1, info->width), h = std::max<int32_t>(1, info->height);
  if (!g->cells_free(w, h, page, column, row, 0)) return 0;
  const int32_t slot = g->new_slot(w, h, page, column, row);
  // The entry is copied into the slot, which is why callers can pass a temporary one.
  if (ItemSlot* s = (*g)[slot]) s->entry = entry;
  return slot;
}

}  // namespace

int32_t UnitEquipment::place_in_accessory_grid(int16_t type, int16_t level, int16_t count,
                                               int32_t owner_value, int32_t owner_reference,
                                               int32_t owner_extra, int32_t page, int32_t column,
                                               int32_t row) {
  return place_in_grid(grids_[ACCESSORY_GRID].get(),
                       *make_entry(type, level, count, owner_value, owner_reference, owner_extra), page,
                       column, row);
}

int32_t UnitEquipment::place_in_bag(int16_t type, int16_t level, int16_t count, int32_t owner_value,
                                    int32_t owner_reference, int32_t owner_extra, int32_t page,
                                    int32_t column, int32_t row, int bag) {
  // Any other bag number becomes -1, for which grid() answers null and the placement answers 0.
  return place_in_grid(grid(bag == 0   ? MAIN_BAG
                            : bag == 1 ? SECOND_BAG
                                       : -1),
                       *make_entry(type, level, count, owner_value, owner_reference, owner_extra), page,
                       column, row);
}

void UnitEquipment::remove_from_accessory_grid(int32_t slot) {
  if (grids_[ACCESSORY_GRID]) grids_[ACCESSORY_GRID]->remove(slot);
}

void UnitEquipment::remove_from_bag(int32_t slot, int bag) {
  if (InventoryGrid* g = grid(bag == 0 ? MAIN_BAG : bag == 1 ? SECOND_BAG : -1)) g->remove(slot);
}

// Looks for free cells only and does not merge into existing stacks, so equip uses it for weapons
// and accessories, not for goods or ammunition.
bool UnitEquipment::store_in_bags(int16_t type, int16_t level, int32_t count, int32_t owner_value,
                                  int32_t owner_reference, int32_t owner_extra) {
  const ItemInfo* info = item_res[type];
  if (!info) return false;
  const int32_t w = std::max<int32_t>(1, info->width), h = std::max<int32_t>(1, info->height);
  for (int bag = 0; bag < 2; ++bag) {
    InventoryGrid* g = grid(bag == 0 ? MAIN_BAG : SECOND_BAG);
    int32_t page = 0, column = 0, row = 0;
    if (g && g->find_free(w, h, &page, &column, &row, 0))
      return place_in_bag(type, level, small(count), owner_value, owner_reference, owner_extra, page, column,
                          row, bag) != 0;
  }
  return false;
}

// The branches are tried in order: goods by class, then ammunition, melee weapons, ranged weapons
// and accessories. A type without table data answers 0 before anything changes. The parameter
// count doubles as the running remainder, so the answer has to be built from it last.
int32_t UnitEquipment::equip(int16_t type, int16_t level, int32_t count, int32_t unit_recno,
                             int32_t owner_value, int32_t owner_reference, int32_t owner_extra,
                             bool second_bag_only) {
  const ItemInfo* info = item_res[type];
  if (!info) return 0;
  const int32_t w = std::max<int32_t>(1, info->width), h = std::max<int32_t>(1, info->height);
  const int32_t type_code = info->type_code, class_code = info->class_code;
  // A usable_unit of 0 admits any unit type. An item the unit cannot use may still go into the
  // bags; it is just not put on.
  const bool usable = info->usable_unit == 0 || info->usable_unit == items_imports.unit_type(unit_recno);
  InventoryGrid* main = grids_[MAIN_BAG].get();
  InventoryGrid* second = grids_[SECOND_BAG].get();
  int32_t page = 0, column = 0, row = 0;
  // A successful search leaves its position in the shared page, column and row, and a later search
  // can overwrite it. Use the position before calling this again.
  const auto has_place = [&](const InventoryGrid* g) {
    return g && g->find_free(w, h, &page, &column, &row, 0);
  };
  // Reads count at the moment of the call, so a second call deals with whatever the first one
  // left, and nothing is added once count has reached 0.
  const auto store_forced = [&](InventoryGrid* g) {
    if (g && count > 0) g->add_item(type, level, count, owner_value, owner_reference, owner_extra, true);
  };
  // Successful answers pass through here so that the game learns that a unique item has been given
  // out. Refusals return 0 directly and must not come this way.
  const auto handed_out = [&](int32_t answer) {
    if (info->unique) items_imports.unique_item_given(type);
    return answer;
  };
  // Captures count by reference, so it sees the remainder after storing: 0 left answers 1, 20 left
  // answers -20.
  const auto counted_answer = [&] { return handed_out(count < 1 ? 1 : -count); };

  if (class_code == 7 || class_code == 15 || class_code == 16 || class_code == 19) {
    // With main set to null, the main bag drops out of the place search, the room count and the
    // storing below.
    if (second_bag_only) main = nullptr;
    // A single piece goes whole into the first bag with a place; with none it is not stored.
    if (count < 0) {
      for (InventoryGrid* g : {main, second})
        if (g && g->add_item(type, level, count, owner_value, owner_reference, owner_extra, false))
          return handed_out(1);
      return 0;
    }
    const bool main_place = has_place(main), second_place = has_place(second);
    const int32_t room = main ? main->stack_room(type, owner_value, owner_reference) : 0;
    // Without a free place the stacks must take the whole count or nothing is stored: room for 30
    // refuses 50. With a free place in either bag, as much as fits is stored and the rest is
    // answered as a negative number.
    if (!main_place && !second_place && room < count) return 0;
    store_forced(main);
    store_forced(second);
    return counted_answer();
  }

  if (type_code >= 13 && type_code <= 18) {
    const bool main_place = has_place(main);
    // A single piece is not loaded into the ammunition slot; it needs a free place in the main
    // bag.
    if (count < 0) {
      if (!main_place) return 0;
      main->add_item(type, level, count, owner_value, owner_reference, owner_extra, false);
      return handed_out(1);
    }
    const bool second_place = has_place(second);
    bool into_slot = false;
    const int32_t ranged_code = type_code_of(ranged_.get());
    // Arrows go into an empty ammunition slot beside no ranged weapon or a bow, bolts beside none or
    // a crossbow.
    if (!ammo_ && (type_code <= 15 ? !ranged_ || ranged_code == 11 : !ranged_ || ranged_code == 12)) {
      // A stack limit below 1 means no limit of its own, which leaves the largest 16-bit count.
      // With a limit of 200, picking up 500 puts 200 in the slot and carries 300 on to the bags.
      const int32_t most = info->stack_max >= 1 ? info->stack_max : INT16_MAX;
      const int32_t n = std::min(count, most);
      ammo_ = make_entry(type, level, small(n), owner_value, owner_reference, owner_extra);
      count -= n;
      // Remembers that part of the count is already stored, so the check for full bags below must
      // not answer 0 any more.
      into_slot = true;
    }
    const bool ammo_same = ammo_ && ammo_->same_stack(type, owner_value, owner_reference);
    int64_t room = ammo_same ? ammo_->room() : 0;
    if (main) room += main->stack_room(type, owner_value, owner_reference);
    if (second) room += second->stack_room(type, owner_value, owner_reference);
    if (!into_slot && !main_place && !second_place && room < count) return 0;
    // The slot is topped up first, then the main bag, then the second bag, each working on the
    // same count.
    if (ammo_same) ammo_->add_count(count);
    store_forced(main);
    store_forced(second);
    return counted_answer();
  }

  if (type_code >= 8 && type_code <= 10) {
    // Both hands must be empty, even though the weapon takes just one of them; otherwise it goes
    // to the bags. Type 8 goes to hand 1, types 9 and 10 to hand 0.
    if (usable && !hands_[0] && !hands_[1]) {
      const int hand = type_code == 8 ? 1 : 0;
      set_hand_slot(1, hand, type, level, small(count), owner_value, owner_reference, owner_extra);
      items_imports.hand_weapon(unit_recno, hand, type);
      return handed_out(1);
    }
    return store_in_bags(type, level, count, owner_value, owner_reference, owner_extra) ? handed_out(1) : 0;
  }

  if (type_code == 11 || type_code == 12) {
    // An occupied ranged slot is not exchanged, and ammunition of the other kind blocks the slot
    // as well: a crossbow (12) goes to the bags while arrows (13 to 15) are loaded.
    if (usable && !ranged_ && (!ammo_ || ammo_fits(type_code, type_code_of(ammo_.get())))) {
      set_ranged_slot(type, level, small(count), owner_value, owner_reference, owner_extra);
      return handed_out(1);
    }
    return store_in_bags(type, level, count, owner_value, owner_reference, owner_extra) ? handed_out(1) : 0;
  }

  if (class_code == 9) {
    InventoryGrid* acc = grids_[ACCESSORY_GRID].get();
    // has_place comes last in the condition because it fills in the page, column and row that the
    // next call uses.
    if (usable && has_place(acc)) {
      place_in_accessory_grid(type, level, small(count), owner_value, owner_reference, owner_extra, page,
                              column, row);
      return handed_out(1);
    }
    return store_in_bags(type, level, count, owner_value, owner_reference, owner_extra) ? handed_out(1) : 0;
  }

  // Any other item is accepted without being stored.
  return handed_out(1);
}

bool UnitEquipment::excluded(int32_t slot) const {
  return std::find(excluded_.begin(), excluded_.end(), slot) != excluded_.end();
}

int32_t UnitEquipment::stat_bonus(int32_t code, int32_t unit_recno) const {
  return stat_bonus_for(code, items_imports.unit_values(unit_recno));
}

int32_t UnitEquipment::stat_bonus_for(int32_t code, const ItemUserValues* unit) const {
  if (code < 1 || code > 23) return 0;
  // The two codes that scale or cancel a percentage start from the full 100; unknown codes have
  // already answered 0.
  int32_t r = code == MORALE_DROP || code == EP_CONSUME ? 100 : 0;
  // Answers false only when combine has settled the result. An empty slot, an unknown type or an
  // item without this effect answers true, so the search goes on.
  const auto add = [&](const ItemEntry* e) {
    const ItemInfo* info = e ? item_res[e->type] : nullptr;
    int32_t v = 0;
    return !info || !info->effect_value(code, e->level, v) || combine(code, v, r);
  };
  if (hand_mode == 1 || hand_mode == 2) {
    for (int hand = 0; hand < 2; ++hand) {
      const ItemEntry* e = hand_item(hand);
      // The ranged weapon is skipped here and added once after the loop. In mode 2 both hands hold
      // it, and without this test it would count three times.
      if (e != ranged_.get() && !add(e)) return r;
    }
    if (!add(ranged_.get())) return r;
  }
  const InventoryGrid* acc = grids_[ACCESSORY_GRID].get();
  if (!acc) return r;
  // A slot left out during its own requirement test is treated as if it were empty, also when
  // copies are compared below.
  const auto counts = [&](int32_t n) { return !acc->is_empty_slot(n) && !excluded(n); };
  for (int32_t n = acc->slot_count(); n >= 1; --n) {
    if (!counts(n)) continue;
    const ItemEntry& e = (*acc)[n]->entry;
    // Only the best copy of an accessory counts: the highest level, then the highest slot.
    bool better = false;
    for (int32_t m = 1; m <= acc->slot_count() && !better; ++m) {
      if (m == n || !counts(m)) continue;
      const ItemEntry& o = (*acc)[m]->entry;
      better = o.type == e.type && (o.level > e.level || (o.level == e.level && m > n));
    }
    // The choice between copies is made before the requirements are tested, so a weaker copy does
    // not step in when the best one fails them.
    if (better) continue;
    const ItemInfo* info = item_res[e.type];
    int32_t v = 0;
    if (!info) continue;
    // A type's main effect takes its value from value_at_level, other effects from effect_value;
    // an item with neither for this code is passed over.
    if (code == info->main_effect)
      v = info->value_at_level(e.level);
    else if (!info->effect_value(code, e.level, v))
      continue;
    // The requirements read the unit's stats, which include this bonus: while they are tested the
    // accessory is left out, so that one that requires what it raises (or two that require each
    // other's) cannot recurse.
    bool met = false;
    if (unit) {
      // The list works as a stack: a nested calculation pushes and pops its own slots, so on
      // return the last element is again n. The push and pop must stay paired around the test.
      excluded_.push_back(n);
      met = info->meets_requirements(e.level, *unit);
      excluded_.pop_back();
    } else {
      // Without unit values nothing can be checked, so only accessories without requirements
      // count.
      met = info->requirements.empty();
    }
    if (!met) continue;
    if (!combine(code, v, r)) return r;
  }
  return r;
}

// Covers worn entries and all three grids. The sum is kept in 64 bits and limited only at the end.
int32_t UnitEquipment::count_of_class(int32_t class_id) const {
  int64_t sum = 0;
  for (const ItemEntry* e : {hands_[0].get(), hands_[1].get(), ranged_.get(), ammo_.get()}) {
    const ItemInfo* info = e ? item_res[e->type] : nullptr;
    if (info && info->class_code == class_id) sum += units_in(e);
  }
  for (const auto& g : grids_)
    if (g) sum += g->count_of_class(class_id);
  return saturate(sum);
}

int32_t UnitEquipment::count_item(int16_t type) const {
  int64_t sum = 0;
  for (const ItemEntry* e : {hands_[0].get(), hands_[1].get(), ranged_.get(), ammo_.get()})
    if (e && e->type == type) sum += units_in(e);
  for (const auto& g : grids_)
    if (g) sum += g->count_item(type);
  return saturate(sum);
}

// The game is told that the hand is empty (weapon type 0) for each hand cleared. The count applies
// to each bag separately, so a count of 5 can take 10 units from the two bags together, besides
// the worn entries.
void UnitEquipment::remove_item(int16_t type, int32_t unit_recno, int32_t count) {
  for (int hand = 0; hand < 2; ++hand)
    if (hands_[hand] && hands_[hand]->type == type) {
      items_imports.hand_weapon(unit_recno, hand, 0);
      clear_hand_slot(1, hand);
    }
  if (ranged_ && ranged_->type == type) ranged_.reset();
  if (ammo_ && ammo_->type == type) ammo_.reset();
  if (InventoryGrid* acc = grids_[ACCESSORY_GRID].get())
    for (int32_t n = acc->slot_count(); n >= 1; --n)
      if (!acc->is_empty_slot(n) && (*acc)[n]->entry.type == type) acc->remove(n);
  for (int g : {MAIN_BAG, SECOND_BAG})
    if (grids_[g]) grids_[g]->remove_item(type, count);
}

void UnitEquipment::copy_from(const UnitEquipment& other) {
  // Needed for correctness: the loop below resets each grid before reading the other block's, so
  // copying a block onto itself would lose its grids.
  if (&other == this) return;
  hand_mode = other.hand_mode;
  for (int hand = 0; hand < 2; ++hand) hands_[hand] = copy_entry(other.hands_[hand]);
  ranged_ = copy_entry(other.ranged_);
  ammo_ = copy_entry(other.ammo_);
  for (int g = 0; g < GRID_COUNT; ++g) {
    grids_[g].reset();
    if (!other.grids_[g]) continue;
    grids_[g] = std::make_unique<InventoryGrid>();
    grids_[g]->alloc_pages(1, GRID_COLUMNS[g], GRID_ROWS[g]);
    grids_[g]->copy_from(*other.grids_[g]);
  }
}

void UnitEquipment::to_stored(StoredEquipment& out) const {
  // Zeroing first makes the presence words of missing entries and grids 0; only those found below
  // are set to 1.
  out.record.fill(0);
  bytes::put_u16(&out.record[0], uint16_t(small(hand_mode)));
  const ItemEntry* entries[4] = {hands_[0].get(), hands_[1].get(), ammo_.get(), ranged_.get()};
  // Paired by index with the entries above. The stored entries run ammunition, ranged, while their
  // presence words lie the other way round (14 and 10), so both arrays must change together.
  const uint32_t entry_at[4] = {HAND_0_AT, HAND_1_AT, AMMO_AT, RANGED_AT};
  for (int i = 0; i < 4; ++i) {
    // Cleared before the test for a missing entry, so that a reused output block does not keep old
    // bytes.
    out.entries[size_t(i)].clear();
    if (!entries[i]) continue;
    bytes::put_u32(&out.record[entry_at[i]], 1);
    out.entries[size_t(i)].assign(ItemEntry::RECORD_SIZE, 0);
    entries[i]->write(out.entries[size_t(i)].data());
  }
  for (int g = 0; g < GRID_COUNT; ++g) {
    out.grids[size_t(g)].reset();
    const InventoryGrid* grid = grids_[g].get();
    if (!grid) continue;
    bytes::put_u32(&out.record[GRID_AT[g]], 1);
    auto sg = std::make_unique<StoredGrid>();
    sg->rows.assign(size_t(GRID_ROWS[g]), std::vector<uint8_t>(size_t(GRID_COLUMNS[g]), 0));
    // Limited by both sizes, so a grid of other dimensions is neither read nor written out of
    // bounds; cells beyond it stay 0.
    for (int32_t y = 0; y < std::min(grid->rows(), GRID_ROWS[g]); ++y)
      for (int32_t x = 0; x < std::min(grid->columns(), GRID_COLUMNS[g]); ++x)
        sg->rows[size_t(y)][size_t(x)] = grid->pages() > 0 ? grid->cell(x, y) : 0;
    sg->slots.resize(size_t(grid->slot_count()));
    // Slot numbers start at 1 and the list at 0, so slot n is written at n - 1. An empty slot
    // leaves an empty byte list, which keeps the numbers of the later slots.
    for (int32_t n = 1; n <= grid->slot_count(); ++n) {
      if (grid->is_empty_slot(n)) continue;
      sg->slots[size_t(n - 1)].assign(ItemSlot::RECORD_SIZE, 0);
      (*grid)[n]->write(sg->slots[size_t(n - 1)].data());
    }
    sg->free_slots = grid->free_slots();
    out.grids[size_t(g)] = std::move(sg);
  }
}

bool UnitEquipment::from_stored(const StoredEquipment& in, std::string* why) {
  // Every failure empties the whole block, including parts already loaded, so a caller does not
  // see a half-loaded unit. The reason is optional.
  const auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    hand_mode = 0;
    hands_[0].reset();
    hands_[1].reset();
    ranged_.reset();
    ammo_.reset();
    for (auto& g : grids_) g.reset();
    return false;
  };
  hand_mode = bytes::get_i16(&in.record[0]);
  // The same order as in to_stored, with ammunition before ranged. Presence is judged by whether
  // the entry has bytes; the words in the record are not read.
  std::unique_ptr<ItemEntry>* targets[4] = {&hands_[0], &hands_[1], &ammo_, &ranged_};
  for (int i = 0; i < 4; ++i) {
    const std::vector<uint8_t>& bytes_in = in.entries[size_t(i)];
    targets[i]->reset();
    if (bytes_in.empty()) continue;
    if (bytes_in.size() != ItemEntry::RECORD_SIZE) return fail("an equipment entry has the wrong size");
    auto e = std::make_unique<ItemEntry>();
    e->read(bytes_in.data());
    *targets[i] = std::move(e);
  }
  for (int g = 0; g < GRID_COUNT; ++g) {
    grids_[g].reset();
    const StoredGrid* sg = in.grids[size_t(g)].get();
    if (!sg) continue;
    if (sg->rows.size() != size_t(GRID_ROWS[g]))
      return fail("an inventory grid has the wrong number of rows");
    for (const auto& r : sg->rows)
      if (r.size() != size_t(GRID_COLUMNS[g]))
        return fail("an inventory grid has the wrong number of columns");
    if (sg->slots.size() > size_t(InventoryGrid::MAX_SLOTS))
      return fail("an inventory grid has more than 255 slots");
    auto grid = std::make_unique<InventoryGrid>();
    // The cells must be allocated before the loop below writes slot numbers into them.
    grid->alloc_pages(1, GRID_COLUMNS[g], GRID_ROWS[g]);
    std::vector<ItemSlot>& records = grid->records();
    records.resize(sg->slots.size());
    for (size_t n = 0; n < sg->slots.size(); ++n) {
      const std::vector<uint8_t>& s = sg->slots[n];
      if (s.empty()) continue;
      if (s.size() != ItemSlot::RECORD_SIZE) return fail("an inventory slot has the wrong size");
      ItemSlot& slot = records[n];
      slot.read(s.data());
      // A used slot carries its own number, so the record at index 0 must say 1; it also rules out
      // a stored record marked as unused.
      if (slot.in_use != n + 1) return fail("an inventory slot's number does not match its place");
      // In the main bag of 6 columns, a slot at column 4 with width 2 ends at 6 and passes, while
      // one at column 5 ends at 7 and is refused.
      if (slot.width < 1 || slot.height < 1 || slot.column + slot.width > GRID_COLUMNS[g] ||
          slot.row + slot.height > GRID_ROWS[g])
        return fail("an inventory slot lies outside its grid");
    }
    for (int32_t y = 0; y < GRID_ROWS[g]; ++y)
      for (int32_t x = 0; x < GRID_COLUMNS[g]; ++x) {
        const uint8_t n = sg->rows[size_t(y)][size_t(x)];
        const ItemSlot* s = (*grid)[n];
        // Cell value 0 means no item. Another number must name a used slot whose rectangle covers
        // this cell, which is why the slot records are loaded before the cells.
        if (n != 0 && (!s || !s->in_use || x < s->column || x >= s->column + s->width || y < s->row ||
                       y >= s->row + s->height))
          return fail("an inventory grid's cell names a slot that does not cover it");
        grid->cell(x, y) = n;
      }
    std::vector<int32_t> seen;
    // Runs after the slots are loaded, since each number must be in range, belong to an empty slot
    // and appear once. The order of the list is kept.
    for (int32_t n : sg->free_slots) {
      if (n < 1 || n > grid->slot_count() || !grid->is_empty_slot(n) ||
          std::find(seen.begin(), seen.end(), n) != seen.end())
        return fail("an inventory grid's free list names a used, unknown or repeated slot");
      seen.push_back(n);
    }
    grid->free_list() = sg->free_slots;
    // The grid is handed over only after passing its checks; until then a failure simply discards
    // the local one.
    grids_[g] = std::move(grid);
  }
  return true;
}
