// The unit section of saved games: the array's own values, every unit record by its slot, and the
// free slots.
#include <memory>
#include <string>
#include <vector>

#include "game/save_stream.h"
#include "game/stored_unit.h"
#include "units/unit.h"
#include "units/unit_array.h"

int UnitArray::write(SaveWriter& w) const {
  w.raw_u16(uint16_t(main_character));
  for (int p = 0; p < SAVED_PASSES; ++p) w.raw_u16(uint16_t(cursors_[p]));
  for (int p = 0; p < SAVED_PASSES; ++p) w.raw_u16(uint16_t(quotas_[p]));
  w.raw_u32(uint32_t(units_.size()));
  for (int32_t recno = 1; recno <= units_.size(); ++recno) {
    const Unit* unit = units_[recno];
    w.raw_u16(unit ? 1 : 0);
    if (unit && !unit->write(w)) return 0;
  }
  return w.free_list(units_.free_list());
}

int UnitArray::read(SaveReader& r) {
  uint16_t values[1 + 2 * SAVED_PASSES];
  for (uint16_t& v : values)
    if (!r.raw_u16(&v)) return 0;
  uint32_t slots = 0;
  if (!r.raw_u32(&slots) || !r.check_count(slots, MAX_RECNO, 2, "unit slot")) return 0;
  std::vector<int32_t> free;
  if (slots == 0) {
    // The empty form older files wrote: the units the map made stay.
    if (!r.free_list(&free, 0)) return 0;
    load_select_models();
    return 1;
  }
  // Every record is read and taken before anything of the running game changes.
  const StoredUnitTables tables = Unit::record_tables();
  std::vector<std::unique_ptr<Unit>> read_units(slots);
  // Units taken but not stored go without touching anything; a reason fails the reader.
  const auto give_up = [&](const std::string& reason = {}) {
    for (auto& u : read_units)
      if (u) u->forget_links();
    return reason.empty() ? 0 : r.fail(reason);
  };
  for (uint32_t slot = 1; slot <= slots; ++slot) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return give_up();
    if (present > 1)
      return give_up("unit slot " + std::to_string(slot) + " has the presence word " +
                     std::to_string(present) + ", neither 0 nor 1");
    if (!present) continue;
    StoredUnit stored;
    if (!stored.read(r, StoredUnit::Form::record, &tables)) return give_up();
    if (stored.fields().i16(unit_image::RECNO) != int32_t(slot))
      return give_up("unit slot " + std::to_string(slot) + " holds the unit record " +
                     std::to_string(stored.fields().i16(unit_image::RECNO)));
    auto unit = std::make_unique<Unit>();
    std::string why;
    if (!unit->take_record(stored, &why)) {
      unit->forget_links();
      return give_up("unit " + std::to_string(slot) + ": " + why);
    }
    read_units[slot - 1] = std::move(unit);
  }
  if (!r.free_list(&free, slots)) return give_up();
  for (const int32_t n : free)
    if (n < 1 || n > int32_t(slots) || read_units[size_t(n - 1)])
      return give_up("the free unit slot " + std::to_string(n) + " is no empty slot");

  // The map's units go without touching the nations, which their own section restored.
  const int16_t player = player_unit;
  for (auto [recno, unit] : units_) unit.forget_links();
  clear();
  player_unit = player;
  for (auto& unit : read_units) units_.append_slot(std::move(unit));
  std::string why;
  if (!units_.load_free_list(free, &why)) return r.fail(why);
  main_character = int16_t(values[0]);
  for (int p = 0; p < SAVED_PASSES; ++p) {
    cursors_[p] = int16_t(values[1 + p]);
    quotas_[p] = int16_t(values[1 + SAVED_PASSES + p]);
  }
  for (int p = SAVED_PASSES; p < PASS_COUNT; ++p) {
    cursors_[p] = 1;
    quotas_[p] = PASSES[p].min_quota;
  }
  for (auto [recno, unit] : units_) unit.link_world(), unit.check_ladder_link();
  load_select_models();
  return 1;
}
