#include "game/stored_unit.h"

#include "foundation/byte_io.h"
#include "game/save_stream.h"

namespace {

// Offsets of the equipment's entry pointers in the written order (hand 0, hand 1, ammunition,
// two-handed), and of its three grid pointers.
constexpr uint32_t ENTRY_AT[4] = {2, 6, 14, 10};
constexpr uint32_t GRID_AT[3] = {18, 22, 26};
// The grids' rows and columns, which every unit's grids have (they are not in the file).
constexpr uint32_t GRID_ROWS[3] = {1, 8, 4};
constexpr uint32_t GRID_COLUMNS[3] = {4, 6, 6};
constexpr uint32_t SLOT_SIZE = 24;
constexpr uint32_t MAX_UPGRADES = 4096;
constexpr uint32_t MAX_GRID_SLOTS = 4096;

int write_grid(SaveWriter& w, const StoredGrid& g) {
  for (const auto& row : g.rows) w.record(row);
  w.raw_u32(static_cast<uint32_t>(g.slots.size()));
  for (const auto& slot : g.slots) {
    w.raw_u16(slot.empty() ? 0 : 1);
    if (!slot.empty()) w.record(slot);
  }
  return w.free_list(g.free_slots);
}

int read_grid(SaveReader& r, StoredGrid& g, int n) {
  g.rows.assign(GRID_ROWS[n], std::vector<uint8_t>(GRID_COLUMNS[n], 0));
  for (auto& row : g.rows)
    if (!r.record(row.data(), row.size())) return 0;
  uint32_t count = 0;
  if (!r.raw_u32(&count) || !r.check_count(count, MAX_GRID_SLOTS, 2, "inventory slot")) return 0;
  g.slots.assign(count, {});
  for (auto& slot : g.slots) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    if (!present) continue;
    slot.assign(SLOT_SIZE, 0);
    if (!r.record(slot.data(), SLOT_SIZE)) return 0;
  }
  return r.free_list(&g.free_slots, count);
}

}  // namespace

int StoredUnit::write(SaveWriter& w) const {
  w.record(image);
  w.record(attributes);
  const uint8_t pointer[4] = {uint8_t(has_upgrades ? 1 : 0), 0, 0, 0};
  w.record(pointer, 4);
  if (has_upgrades) {
    const uint32_t count = static_cast<uint32_t>(upgrades.size() / UPGRADE_SIZE);
    w.raw_u32(count);
    for (uint32_t i = 0; i < count; ++i) w.record(&upgrades[i * UPGRADE_SIZE], UPGRADE_SIZE);
  }
  if (!equipment) return 1;
  const StoredEquipment& e = *equipment;
  w.record(e.record.data(), e.record.size());
  for (const auto& entry : e.entries)
    if (!entry.empty()) w.record(entry);
  for (const auto& grid : e.grids)
    if (grid && !write_grid(w, *grid)) return 0;
  return 1;
}

int StoredUnit::read(SaveReader& r) {
  equipment.reset();
  upgrades.clear();
  uint8_t pointer[4];
  if (!r.record(image.data(), IMAGE_SIZE) || !r.record(attributes.data(), ATTRIBUTES_SIZE) ||
      !r.record(pointer, 4))
    return 0;
  has_upgrades = bytes::get_u32(pointer) != 0;
  if (has_upgrades) {
    uint32_t count = 0;
    if (!r.raw_u32(&count) || !r.check_count(count, MAX_UPGRADES, r.min_record() + UPGRADE_SIZE, "upgrade"))
      return 0;
    upgrades.assign(static_cast<size_t>(count) * UPGRADE_SIZE, 0);
    for (uint32_t i = 0; i < count; ++i)
      if (!r.record(&upgrades[i * UPGRADE_SIZE], UPGRADE_SIZE)) return 0;
  }
  // The image's presence word says whether the equipment follows.
  if (!fields().present(unit_image::EQUIPMENT)) return 1;
  auto e = std::make_unique<StoredEquipment>();
  if (!r.record(e->record.data(), e->record.size())) return 0;
  for (int i = 0; i < 4; ++i) {
    if (bytes::get_u32(&e->record[ENTRY_AT[i]]) == 0) continue;
    e->entries[i].assign(StoredEquipment::ENTRY_SIZE, 0);
    if (!r.record(e->entries[i].data(), StoredEquipment::ENTRY_SIZE)) return 0;
  }
  for (int i = 0; i < 3; ++i) {
    if (bytes::get_u32(&e->record[GRID_AT[i]]) == 0) continue;
    e->grids[i] = std::make_unique<StoredGrid>();
    if (!read_grid(r, *e->grids[i], i)) return 0;
  }
  equipment = std::move(e);
  return 1;
}
