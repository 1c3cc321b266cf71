// The unit record of saved games: a unit turned into its stored parts and back. The bytes are
// written and read by `StoredUnit` (game/stored_unit.h), the one reader and writer of unit records.
#include <cstring>
#include <string>

#include "foundation/byte_io.h"
#include "game/save_stream.h"
#include "game/stored_unit.h"
#include "items/unit_equipment.h"
#include "nations/nation_array.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_res.h"
#include "world/world.h"
#include "world/world_array.h"

namespace img = unit_image;

namespace {

// The troop record: leader i16, member count i8, 20 members i16, 6 rank counts i16, formation kind
// u8, origin 3 x f32, direction f32, taken origin 3 x f32, taken direction f32.
constexpr uint32_t MEMBERS_AT = 3, RANK_COUNTS_AT = 43, FORMATION_KIND_AT = 55, ORIGIN_AT = 56,
                   DIRECTION_AT = 68, TAKEN_ORIGIN_AT = 72, TAKEN_DIRECTION_AT = 84;
static_assert(TAKEN_DIRECTION_AT + 4 == StoredUnit::TROOP_SIZE);

void put_vec(uint8_t* p, const D3DVECTOR& v) {
  bytes::put_f32(p, v.x);
  bytes::put_f32(p + 4, v.y);
  bytes::put_f32(p + 8, v.z);
}

D3DVECTOR get_vec(const uint8_t* p) {
  return D3DVECTOR{bytes::get_f32(p), bytes::get_f32(p + 4), bytes::get_f32(p + 8)};
}

void write_troop(const Troop& t, std::vector<uint8_t>& out) {
  out.assign(StoredUnit::TROOP_SIZE, 0);
  uint8_t* p = out.data();
  bytes::put_u16(p, uint16_t(t.leader));
  const int32_t members = std::min<int32_t>(t.member_count(), Troop::MAX_MEMBERS);
  p[StoredUnit::TROOP_MEMBER_COUNT_AT] = uint8_t(members);
  for (int32_t i = 0; i < members; ++i)
    bytes::put_u16(p + MEMBERS_AT + 2 * i, uint16_t(t.members[size_t(i)]));
  for (int i = 0; i < Troop::RANKS; ++i)
    bytes::put_u16(p + RANK_COUNTS_AT + 2 * i, uint16_t(t.rank_counts[i]));
  p[FORMATION_KIND_AT] = t.formation_kind;
  put_vec(p + ORIGIN_AT, t.origin);
  bytes::put_f32(p + DIRECTION_AT, t.direction);
  put_vec(p + TAKEN_ORIGIN_AT, t.taken_origin);
  bytes::put_f32(p + TAKEN_DIRECTION_AT, t.taken_direction);
}

// The stored reader has checked the member count.
std::unique_ptr<Troop> read_troop(const std::vector<uint8_t>& in) {
  const uint8_t* p = in.data();
  auto t = std::make_unique<Troop>();
  t->leader = bytes::get_i16(p);
  const int members = static_cast<int8_t>(p[StoredUnit::TROOP_MEMBER_COUNT_AT]);
  for (int i = 0; i < members; ++i) t->members.push_back(bytes::get_i16(p + MEMBERS_AT + 2 * i));
  for (int i = 0; i < Troop::RANKS; ++i) t->rank_counts[i] = bytes::get_i16(p + RANK_COUNTS_AT + 2 * i);
  t->formation_kind = p[FORMATION_KIND_AT];
  t->origin = get_vec(p + ORIGIN_AT);
  t->direction = bytes::get_f32(p + DIRECTION_AT);
  t->taken_origin = get_vec(p + TAKEN_ORIGIN_AT);
  t->taken_direction = bytes::get_f32(p + TAKEN_DIRECTION_AT);
  return t;
}

// The action record: type i32, priority i8, p1..p4 i32, p5 i32, p6 i32, expiry u32.
void write_action(const UnitAction& a, StoredUnit::Action& out) {
  uint8_t* p = out.data();
  bytes::put_u32(p, uint32_t(a.type));
  p[4] = uint8_t(a.priority);
  const int32_t params[6] = {a.p1, a.p2, a.p3, a.p4, a.p5, a.p6};
  for (int i = 0; i < 6; ++i) bytes::put_u32(p + 5 + 4 * i, uint32_t(params[i]));
  bytes::put_u32(p + 29, a.expiry);
}

bool read_action(const StoredUnit::Action& in, UnitAction& a, std::string* why) {
  const uint8_t* p = in.data();
  const int32_t type = bytes::get_i32(p);
  if (type < UnitAction::NONE || type > UnitAction::SPECIAL_MOVEMENT) {
    if (why) *why = "a unit's action has the type " + std::to_string(type) + ", outside 0 to 22";
    return false;
  }
  a.init(type, static_cast<int8_t>(p[4]), bytes::get_i32(p + 5), bytes::get_i32(p + 9),
         bytes::get_i32(p + 13), bytes::get_i32(p + 17), bytes::get_u32(p + 29), bytes::get_i32(p + 21),
         bytes::get_i32(p + 25));
  return true;
}

void write_waypoint(const Waypoint& w, StoredPath::Waypoint& out) {
  uint8_t* p = out.data();
  bytes::put_f32(p, w.x);
  bytes::put_f32(p + 4, w.y);
  bytes::put_f32(p + 8, w.z);
  const int32_t ends[6] = {w.ax, w.ay, w.az, w.bx, w.by, w.bz};
  for (int i = 0; i < 6; ++i) bytes::put_u32(p + 12 + 4 * i, uint32_t(ends[i]));
}

Waypoint read_waypoint(const StoredPath::Waypoint& in) {
  const uint8_t* p = in.data();
  Waypoint w;
  w.x = bytes::get_f32(p);
  w.y = bytes::get_f32(p + 4);
  w.z = bytes::get_f32(p + 8);
  int32_t* ends[6] = {&w.ax, &w.ay, &w.az, &w.bx, &w.by, &w.bz};
  for (int i = 0; i < 6; ++i) *ends[i] = bytes::get_i32(p + 12 + 4 * i);
  return w;
}

void write_path(const WaypointList& list, StoredPath& out) {
  write_waypoint(list.start, out.start);
  // Storage order: record 1 (the destination) first, which is the last point along the path.
  out.points.resize(size_t(list.size()));
  for (int n = 1; n <= list.size(); ++n)
    write_waypoint(*list.point(list.size() - n + 1), out.points[size_t(n - 1)]);
}

void read_path(const StoredPath& in, WaypointList& list) {
  list.clear();
  list.start = read_waypoint(in.start);
  for (const auto& point : in.points) list.add_record(read_waypoint(point));
}

}  // namespace

StoredUnitTables Unit::record_tables() {
  StoredUnitTables t;
  t.unit_types = unit_res.count();
  t.nations = nation_array.size();
  t.crew_count = [](int16_t type) {
    const UnitType* u = unit_res[type];
    return u ? u->crew_slot_count() : 0;
  };
  return t;
}

void Unit::store_record(StoredUnit& to) const {
  store_profile_state(to);
  // The hand items are not saved (a loaded unit makes them anew), so their numbers are not either.
  bytes::put_u16(&to.image[img::RIGHT_HAND_ITEM.at], 0);
  bytes::put_u16(&to.image[img::LEFT_HAND_ITEM.at], 0);
  to.troop.clear();
  if (troop) write_troop(*troop, to.troop);
  to.has_action_queue = action_queue != nullptr;
  to.current_action.fill(0);
  to.queued_actions.clear();
  if (action_queue) {
    write_action(action_queue->current, to.current_action);
    to.queued_actions.resize(action_queue->queued.size());
    for (size_t i = 0; i < action_queue->queued.size(); ++i)
      write_action(action_queue->queued[i], to.queued_actions[i]);
  }
  // As many crew values as the type has places, which is what the reader reads.
  const UnitType* type = unit_res[unit_type];
  const size_t places = type ? size_t(type->crew_slot_count()) : 0;
  to.crew = crew;
  to.crew_b = crew_b;
  to.crew.resize(places, 0);
  to.crew_b.resize(places, 0);
  write_path(path, to.paths[0]);
  write_path(path_b, to.paths[1]);
  to.world = world ? uint16_t(world->recno) : 0;
}

bool Unit::take_record(const StoredUnit& from, std::string* why) {
  const auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (from.image.size() != StoredUnit::IMAGE_SIZE || from.attributes.size() != StoredUnit::ATTRIBUTES_SIZE ||
      from.upgrades.size() % StoredUnit::UPGRADE_SIZE != 0)
    return fail("a unit record's parts have the wrong sizes");
  // Everything that can be refused is checked before the unit changes.
  std::unique_ptr<UnitEquipment> items;
  if (from.equipment) {
    items = std::make_unique<UnitEquipment>();
    std::string reason;
    if (!items->from_stored(*from.equipment, &reason))
      return fail("a unit's equipment is damaged: " + reason);
  }
  std::unique_ptr<UnitActionQueue> queue;
  if (from.has_action_queue) {
    queue = std::make_unique<UnitActionQueue>();
    if (!read_action(from.current_action, queue->current, why)) return false;
    queue->queued.resize(from.queued_actions.size());
    for (size_t i = 0; i < from.queued_actions.size(); ++i)
      if (!read_action(from.queued_actions[i], queue->queued[i], why)) return false;
  }
  World* in_world = nullptr;
  if (from.fields().present(img::WORLD)) {
    in_world = world_array[from.world];
    if (!in_world)
      return fail("a unit stands in world " + std::to_string(from.world) + ", which the game does not hold");
  }
  if (!read_image(from.image, nullptr, why)) return false;
  // What only the running game holds starts afresh; the hand items are made anew when the unit is
  // shown (the item sections leave them out).
  update_tier = tier_reserved = 0;
  in_scene = scene_busy = 0;
  ai_block = nullptr;
  right_hand_item = left_hand_item = 0;
  troop = from.troop.empty() ? nullptr : read_troop(from.troop);
  for (int i = 0; i < ABILITY_COUNT; ++i) abilities[i] = bytes::get_i32(&from.attributes[size_t(4 * i)]);
  upgrades.free();
  for (size_t at = 0; at + StoredUnit::UPGRADE_SIZE <= from.upgrades.size(); at += StoredUnit::UPGRADE_SIZE) {
    const uint8_t* p = &from.upgrades[at];
    upgrades.append({bytes::get_i16(p), bytes::get_i16(p + 2), bytes::get_i16(p + 4), bytes::get_i16(p + 6)});
  }
  equipment = std::move(items);
  action_queue = std::move(queue);
  crew = from.crew;
  crew_b = from.crew_b;
  read_path(from.paths[0], path);
  read_path(from.paths[1], path_b);
  // The world is joined by link_world once the unit has its place in the array.
  world = nullptr;
  saved_world_ = in_world;
  return true;
}

void Unit::link_world() {
  World* to = saved_world_;
  saved_world_ = nullptr;
  if (!to) return;
  set_world(to);
  set_position(position.x, position.y, position.z);
}

int Unit::write(SaveWriter& w) const {
  StoredUnit stored;
  store_record(stored);
  return stored.write(w, StoredUnit::Form::record);
}

int Unit::read(SaveReader& r) {
  StoredUnit stored;
  const StoredUnitTables tables = record_tables();
  if (!stored.read(r, StoredUnit::Form::record, &tables)) return 0;
  std::string why;
  if (!take_record(stored, &why)) return r.fail(why);
  link_world();
  return 1;
}

void Unit::forget_links() {
  nation_recno = 0;
  leader_recno = 0;
  troop.reset();
  saved_world_ = nullptr;
}
