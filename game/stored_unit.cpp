/*
 * Writes a unit to a save stream and reads it back, as a full record or in the shorter profile
 * form. The image comes first, and its presence words tell the reader which optional parts follow,
 * so the order of the steps in write() and read() is the format and both must change together. The
 * profile form ends after the equipment and leaves out the troop as well. A failed read leaves the
 * unit partly filled, with the reason kept in the reader.
 */
#include "game/stored_unit.h"

#include <iterator>
#include <string>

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
// check_count() holds the stored counts against these limits before a vector is sized by them.
constexpr uint32_t MAX_UPGRADES = 4096;
constexpr uint32_t MAX_GRID_SLOTS = 4096;

int write_grid(SaveWriter& w, const StoredGrid& g) {
  // The rows go out without a count, so a grid must have the shape that GRID_ROWS and GRID_COLUMNS
  // give for its index, or the reader loses its place.
  for (const auto& row : g.rows) w.record(row);
  w.raw_u32(static_cast<uint32_t>(g.slots.size()));
  for (const auto& slot : g.slots) {
    // An empty slot still writes its presence word, so the slots after it keep their numbers.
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
  // 2 bytes is the least a slot takes, the presence word of an empty one.
  if (!r.raw_u32(&count) || !r.check_count(count, MAX_GRID_SLOTS, 2, "inventory slot")) return 0;
  g.slots.assign(count, {});
  for (auto& slot : g.slots) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    if (!present) continue;
    slot.assign(SLOT_SIZE, 0);
    if (!r.record(slot.data(), SLOT_SIZE)) return 0;
  }
  // Free slot numbers run from 1 to count, so the slot count serves as their limit.
  return r.free_list(&g.free_slots, count);
}

int write_path(SaveWriter& w, const StoredPath& p) {
  w.record(p.start.data(), p.start.size());
  w.raw_u32(static_cast<uint32_t>(p.points.size()));
  for (const auto& point : p.points) w.record(point.data(), point.size());
  return 1;
}

int read_path(SaveReader& r, StoredPath& p) {
  p.points.clear();
  uint32_t count = 0;
  // A waypoint needs its own bytes and, in tagged mode, 2 more for the length, so a count the file
  // cannot hold is refused before resize().
  if (!r.record(p.start.data(), p.start.size()) || !r.raw_u32(&count) ||
      !r.check_count(count, StoredUnit::MAX_WAYPOINTS, r.min_record() + StoredPath::WAYPOINT_SIZE,
                     "waypoint"))
    return 0;
  p.points.resize(count);
  for (auto& point : p.points)
    if (!r.record(point.data(), point.size())) return 0;
  return 1;
}

// The count is not in the file but comes from the unit type, and it must not be negative, as it is
// turned into a size.
int read_crew(SaveReader& r, std::vector<int32_t>& crew, int32_t count) {
  crew.assign(size_t(count), 0);
  for (int32_t& member : crew) {
    uint32_t value = 0;
    if (!r.raw_u32(&value)) return 0;
    member = static_cast<int32_t>(value);
  }
  return 1;
}

// The image's presence words that say a part follows in the unit record: each 0 or 1.
constexpr unit_image::Field PRESENCE[] = {unit_image::TROOP, unit_image::EQUIPMENT, unit_image::ACTION_QUEUE,
                                          unit_image::WORLD};
constexpr const char* PRESENCE_NAMES[] = {"troop", "equipment", "action queue", "world"};

}  // namespace

int StoredUnit::write(SaveWriter& w, Form form) const {
  const bool full = form == Form::record;
  const unit_image::View f = fields();
  w.record(image);
  if (full && f.present(unit_image::TROOP)) {
    // Works on a copy, so that the record has TROOP_SIZE bytes even when the stored troop is
    // shorter or empty.
    std::vector<uint8_t> record(troop);
    record.resize(TROOP_SIZE, 0);
    w.record(record);
  }
  w.record(attributes);
  // Written apart from the count, so a unit with an upgrade list of 0 entries stays distinct from
  // one without a list.
  const uint8_t pointer[4] = {uint8_t(has_upgrades ? 1 : 0), 0, 0, 0};
  w.record(pointer, 4);
  if (has_upgrades) {
    const uint32_t count = static_cast<uint32_t>(upgrades.size() / UPGRADE_SIZE);
    w.raw_u32(count);
    for (uint32_t i = 0; i < count; ++i) w.record(&upgrades[i * UPGRADE_SIZE], UPGRADE_SIZE);
  }
  // This goes by the pointer, while read() goes by the image's EQUIPMENT word, so the two must
  // agree. The same holds for the entries and grids and their pointer words in the equipment
  // record.
  if (equipment) {
    const StoredEquipment& e = *equipment;
    w.record(e.record.data(), e.record.size());
    for (const auto& entry : e.entries)
      if (!entry.empty()) w.record(entry);
    for (const auto& grid : e.grids)
      if (grid && !write_grid(w, *grid)) return 0;
  }
  if (!full) return 1;
  if (f.present(unit_image::ACTION_QUEUE)) {
    w.record(current_action.data(), ACTION_SIZE);
    w.raw_u32(static_cast<uint32_t>(queued_actions.size()));
    for (const Action& a : queued_actions) w.record(a.data(), ACTION_SIZE);
  }
  // No count is written: the reader expects as many values in each list as the unit type has crew
  // places.
  for (const int32_t member : crew) w.raw_u32(static_cast<uint32_t>(member));
  for (const int32_t member : crew_b) w.raw_u32(static_cast<uint32_t>(member));
  for (const StoredPath& p : paths) write_path(w, p);
  if (f.present(unit_image::WORLD)) w.raw_u16(world);
  return 1;
}

int StoredUnit::read(SaveReader& r, Form form, const StoredUnitTables* tables) {
  const bool full = form == Form::record;
  // Cleared first, because parts that the form or the presence words leave out would otherwise
  // keep values from an earlier read.
  equipment.reset();
  upgrades.clear();
  troop.clear();
  has_action_queue = false;
  current_action.fill(0);
  queued_actions.clear();
  crew.clear();
  crew_b.clear();
  paths = {};
  world = 0;
  if (full && !tables) return r.fail("a unit record is read without the game's tables");
  if (!r.record(image.data(), IMAGE_SIZE)) return 0;
  const unit_image::View f = fields();
  int32_t crew_places = 0;
  if (full) {
    // A wrong presence word would shift all later reads, so they are tested before any optional
    // part is read.
    for (size_t i = 0; i < std::size(PRESENCE); ++i)
      if (f.u32(PRESENCE[i]) > unit_image::PRESENT)
        return r.fail(std::string("a unit's ") + PRESENCE_NAMES[i] + " presence word is " +
                      std::to_string(f.u32(PRESENCE[i])) + ", neither 0 nor 1");
    const int16_t type = f.i16(unit_image::UNIT_TYPE), nation = f.i16(unit_image::NATION_RECNO);
    // Type 0 is refused, but nation 0 is accepted. The type has to pass before crew_count() is
    // asked about it.
    if (type < 1 || type > tables->unit_types)
      return r.fail("a unit has the unit type " + std::to_string(type) + ", which the game does not hold");
    if (nation < 0 || nation > tables->nations)
      return r.fail("a unit belongs to the nation " + std::to_string(nation) +
                    ", which the game does not hold");
    crew_places = tables->crew_count ? tables->crew_count(type) : 0;
    if (crew_places < 0 || crew_places > MAX_CREW)
      return r.fail("the unit type " + std::to_string(type) + " has " + std::to_string(crew_places) +
                    " crew places (at most " + std::to_string(MAX_CREW) + ")");
    if (f.present(unit_image::TROOP)) {
      troop.assign(TROOP_SIZE, 0);
      if (!r.record(troop.data(), TROOP_SIZE)) return 0;
      // The count is a signed byte: a stored 200 becomes -56 and is refused by the test for
      // negative values.
      const int8_t members = static_cast<int8_t>(troop[TROOP_MEMBER_COUNT_AT]);
      if (members < 0 || members > MAX_TROOP_MEMBERS)
        return r.fail("a troop has " + std::to_string(members) + " members (at most 20)");
    }
  }
  uint8_t pointer[4];
  if (!r.record(attributes.data(), ATTRIBUTES_SIZE) || !r.record(pointer, 4)) return 0;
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
  if (f.present(unit_image::EQUIPMENT)) {
    // Filled aside and moved in only when complete, so a read that fails in the middle leaves
    // `equipment` null.
    auto e = std::make_unique<StoredEquipment>();
    if (!r.record(e->record.data(), e->record.size())) return 0;
    for (int i = 0; i < 4; ++i) {
      // A zero pointer word means that no record follows for this entry. The offsets are not
      // ascending: entry 2 is found at 14 and entry 3 at 10.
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
  }
  if (!full) return 1;
  if (f.present(unit_image::ACTION_QUEUE)) {
    has_action_queue = true;
    uint32_t count = 0;
    if (!r.record(current_action.data(), ACTION_SIZE) || !r.raw_u32(&count) ||
        !r.check_count(count, MAX_QUEUED_ACTIONS, r.min_record() + ACTION_SIZE, "queued action"))
      return 0;
    queued_actions.resize(count);
    for (Action& a : queued_actions)
      if (!r.record(a.data(), ACTION_SIZE)) return 0;
  }
  // Both crew lists are checked at once, before either is sized: 3 places mean 6 values and 24
  // bytes.
  if (!r.check_count(uint64_t(crew_places) * 2, uint64_t(MAX_CREW) * 2, 4, "crew value") ||
      !read_crew(r, crew, crew_places) || !read_crew(r, crew_b, crew_places))
    return 0;
  for (StoredPath& p : paths)
    if (!read_path(r, p)) return 0;
  if (f.present(unit_image::WORLD) && !r.raw_u16(&world)) return 0;
  return 1;
}
