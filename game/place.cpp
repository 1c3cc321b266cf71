/*
 * Keeps one place in step with the nation, scene, units and facilities around it, which it reaches
 * through place_services(). A change of owner travels from set_nation to both nations' lists and
 * along the facility chain. The unit questions start from a box search of the world and filter
 * what it returns. process runs the parking slots and the population each tick. write_record and
 * read_record turn the state into a fixed byte layout and back; after reading, the world, scene
 * links and facility chain are empty and must be connected again.
 */
#include "game/place.h"

#include <cstring>

#include "foundation/byte_io.h"
#include "game/game_imports.h"

PlaceServices& place_services() {
  return game_imports.place_services();
}

Place::Place() = default;

Place::~Place() {
  // The stored number can outlast its nation, so existence is asked before the place is taken off
  // that nation's list.
  if (nation && place_services().nation_exists(nation)) place_services().nation_remove_place(nation, recno);
  // Facilities that outlive their place (a saved game's places replacing the map's) stand in none.
  detach_all_facilities();
  // Going through set_world gives up any scene links while the place is still whole; with no world
  // set it does nothing.
  set_world(nullptr);
}

// Also starts the place afresh: population and its ceiling both become 400, so process adds nobody
// while the two stay equal.
void Place::set_name(int16_t new_id, uint8_t new_type, const char* text) {
  id = new_id;
  type = new_type;
  // Clearing all 33 bytes and copying at most 32 keeps the name terminated; null text leaves it
  // empty.
  std::memset(name, 0, sizeof name);
  if (text) std::strncpy(name, text, NAME_SIZE - 1);
  population = max_population = START_POPULATION;
  population_timer = 0;
  spawn_count = 0;
}

void Place::set_world(World* w) {
  if (w == world) return;
  // The old scene is left while world still names the old world. Joining a scene of the new one is
  // left to update_sector, which set_position calls.
  if (scene_links) place_services().leave_sector(*this);
  world = w;
}

void Place::set_position(const D3DVECTOR& at, const BBox& box) {
  area = box;
  // A place with a model would move its actor's collision object here; places have none yet.
  position = at;
  // Comes last because the service judges the scene by the new area and position.
  update_sector();
}

void Place::update_sector() {
  if (world) place_services().update_sector(*this);
}

void Place::add_point(const D3DVECTOR& at) {
  if (entrance_count >= MAX_ENTRANCES) return;
  entrances[entrance_count++] = at;
}

// Callers number slots from 1, so the first one added is slot 1 at index 0. A fourteenth is
// dropped without notice, and unit 0 marks a slot as free.
void Place::add_slot(const D3DVECTOR& at, float facing) {
  if (slot_count >= MAX_SLOTS) return;
  slot_positions[slot_count] = at;
  slot_facings[slot_count] = facing;
  slot_units[slot_count] = 0;
  ++slot_count;
}

void Place::set_nation(int32_t n) {
  if (n == nation) return;
  PlaceServices& s = place_services();
  // Nation 0 means no owner, so each side of the change is reported only for a nation that is set
  // and exists.
  if (nation && s.nation_exists(nation)) s.nation_remove_place(nation, recno);
  nation = n;
  if (nation && s.nation_exists(nation)) s.nation_add_place(nation, recno);
  // The chain must stay unchanged during the call, because f->next is read only after it returns.
  for (FacilityLinks* f = first_facility_; f; f = f->next) s.facility_owner_changed(f->facility, nation);
}

void Place::set_nation_by_code(const char* code) {
  const int32_t n = place_services().find_nation_by_code(code);
  // An unknown code answers 0 and leaves the present owner, so this can't make a place ownerless.
  if (n) set_nation(n);
}

bool Place::contains(const D3DVECTOR& p) const {
  // Both bounds belong to the area: a point exactly on a face is inside.
  return area.min.x <= p.x && p.x <= area.max.x && area.min.y <= p.y && p.y <= area.max.y &&
         area.min.z <= p.z && p.z <= area.max.z;
}

// The facility chain.

void Place::attach_facility(FacilityLinks& f) {
  // A facility already here keeps its position in the chain; one from another place is unlinked
  // there first, as a link can sit in only one chain.
  if (f.place == this) return;
  if (f.place) f.place->detach_facility(f);
  f.place = this;
  f.prev = last_facility_;
  f.next = nullptr;
  if (last_facility_)
    last_facility_->next = &f;
  else
    first_facility_ = &f;
  last_facility_ = &f;
}

void Place::detach_facility(FacilityLinks& f) {
  // Works on the place the link names, not on this one, so the head and tail that change are the
  // right ones. A link in no place only has its pointers cleared.
  Place* owner = f.place;
  if (owner) {
    if (f.prev)
      f.prev->next = f.next;
    else if (owner->first_facility_ == &f)
      owner->first_facility_ = f.next;
    if (f.next)
      f.next->prev = f.prev;
    else if (owner->last_facility_ == &f)
      owner->last_facility_ = f.prev;
  }
  f.place = nullptr;
  f.next = f.prev = nullptr;
}

// Each detach moves last_facility_ one link back, and that is what ends the loop.
void Place::detach_all_facilities() {
  while (last_facility_) detach_facility(*last_facility_);
  first_facility_ = nullptr;
}

// Parking slots.

int Place::nearest_free_slot(int32_t unit) const {
  PlaceServices& s = place_services();
  if (!s.unit_exists(unit)) return 0;
  D3DVECTOR at{0, 0, 0};
  s.unit_position(unit, at);
  int best = 0;
  double best_distance = 0;
  for (int i = 1; i <= slot_count; ++i) {
    const int32_t occupant = slot_units[i - 1];
    // A slot the unit already holds wins at once, even over a nearer free one seen earlier in the
    // loop.
    if (occupant == unit) return i;
    if (occupant) continue;
    const D3DVECTOR& p = slot_positions[i - 1];
    const double dx = double(p.x) - at.x, dy = double(p.y) - at.y, dz = double(p.z) - at.z;
    // Squared distances sort the same way as distances, so no root is needed.
    const double d = dx * dx + dy * dy + dz * dz;
    // best stays 0 until a free slot turns up, and 0 is also the answer when none does. On equal
    // distances the lower number is kept.
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void Place::assign_slot(int i, int32_t unit) {
  // i must lie in 1 to slot_count. The pairing is kept on both sides, here and with the unit, and
  // process clears both when the unit walks out.
  slot_units[i - 1] = unit;
  place_services().set_unit_parking(unit, recno, static_cast<int16_t>(i));
}

// Questions about the units inside.

bool Place::is_fighting(const PlaceUnit& u) {
  // Class rules out citizens, siege weapons and carts; kind rules out horses, elephants and
  // animals. A unit must pass both tests.
  return u.type_class != 0 && u.type_class != 8 && u.type_class != 9 && u.kind != 7 && u.kind != 2 &&
         u.kind != 3;
}

void Place::units_inside(std::vector<PlaceUnit>& out) const {
  out.clear();
  if (!world) return;
  std::vector<PlaceUnit> all;
  place_services().units_in_box(world, area, all);
  // The search goes by scenes that meet the box, so it can return units outside the area; each
  // position is tested again.
  for (const PlaceUnit& u : all)
    if (u.alive && contains(u.position)) out.push_back(u);
}

int Place::garrison() const {
  PlaceServices& s = place_services();
  int n = 0;
  for (const FacilityLinks* f = first_facility_; f; f = f->next) n += s.barrack_garrison(f->facility);
  return n;
}

int32_t Place::search_for_unit(const char* kind) const {
  if (!kind) return 0;
  std::vector<PlaceUnit> units;
  units_inside(units);
  PlaceServices& s = place_services();
  // Only the first letter counts: P for the controlled unit, E for a hostile one, F for a friendly
  // one. Anything else answers 0.
  const char k = kind[0];
  if (k == 'P') {
    const int32_t controlled = s.controlled_unit();
    for (const PlaceUnit& u : units)
      if (controlled && u.recno == controlled) return u.recno;
    return 0;
  }
  if (k != 'E' && k != 'F') return 0;
  for (const PlaceUnit& u : units) {
    // For E and F a unit needs at least one of the attack trigger bits; P skips this test.
    if (!(u.trigger_mask & ATTACK_TRIGGERS)) continue;
    if (k == 'E' && s.is_hostile(u.nation, nation)) return u.recno;
    // Friendly means the place's own nation, or a relation status of 4 or more between two
    // existing nations.
    if (k == 'F' && (u.nation == nation || (s.nation_exists(u.nation) && s.nation_exists(nation) &&
                                            s.relation_status(u.nation, nation) > 3)))
      return u.recno;
  }
  return 0;
}

int Place::count_enemies(int32_t unit, bool fighting_only, bool stop_at_first) const {
  PlaceServices& s = place_services();
  if (!s.unit_exists(unit)) return 0;
  const int32_t own = s.unit_nation(unit);
  std::vector<PlaceUnit> units;
  units_inside(units);
  int n = 0;
  for (const PlaceUnit& u : units) {
    // Hostility is measured against the asking unit's nation, not the place's owner, and units
    // without a nation are passed over.
    if (!u.nation || !s.is_hostile(own, u.nation) || (fighting_only && !is_fighting(u))) continue;
    ++n;
    if (stop_at_first) return n;
  }
  // The garrison counts whole, even with fighting_only. Two hostile units and a garrison of 5 give
  // 7; with stop_at_first the answer is 1, and the garrison is asked only when no unit matched.
  if (nation && s.nation_exists(nation) && s.is_hostile(own, nation)) n += garrison();
  return n;
}

int Place::number_of_enemy(int32_t unit) const {
  return count_enemies(unit, false, false);
}

int Place::number_of_fightable_enemy(int32_t unit) const {
  return count_enemies(unit, true, false);
}

int Place::enemy_exist(int32_t unit) const {
  return count_enemies(unit, false, true) != 0;
}

int Place::fightable_enemy_exist(int32_t unit) const {
  return count_enemies(unit, true, true) != 0;
}

// The answers of these two are the reverse of what their names say (callers rely on it).
int Place::number_of_people_by_nation(const char* code) const {
  PlaceServices& s = place_services();
  const int32_t n = s.find_nation_by_code(code);
  if (!n) return 0;
  std::vector<PlaceUnit> units;
  units_inside(units);
  for (const PlaceUnit& u : units)
    if (u.nation == n && is_fighting(u)) return 1;
  return nation && s.nation_exists(nation) && nation == n && garrison() != 0;
}

// Gives a number, not a yes or no: three fighting units and a garrison of 2 in a place of that
// nation make 5.
int Place::people_by_nation_exist(const char* code) const {
  PlaceServices& s = place_services();
  const int32_t n = s.find_nation_by_code(code);
  if (!n) return 0;
  std::vector<PlaceUnit> units;
  units_inside(units);
  int count = 0;
  for (const PlaceUnit& u : units)
    if (u.nation == n && is_fighting(u)) ++count;
  if (nation && s.nation_exists(nation) && nation == n) count += garrison();
  return count;
}

int Place::general_by_nation_exist(const char* code) const {
  const int32_t n = place_services().find_nation_by_code(code);
  if (!n) return 0;
  std::vector<PlaceUnit> units;
  units_inside(units);
  int count = 0;
  // Only ranks 4 and 5 pass. The garrison is left out, so a leader queued in a barrack isn't
  // counted.
  for (const PlaceUnit& u : units)
    if (u.nation == n && is_fighting(u) && u.rank > RANK_CAPTAIN) ++count;
  return count;
}

void Place::change_all_items(int32_t type_a, int32_t type_b) {
  PlaceServices& s = place_services();
  // The count is read once and the walk runs downwards, so an item created beyond the old end
  // isn't visited.
  for (int32_t i = s.item_count(); i >= 1; --i) {
    PlaceItem it;
    if (!s.item(i, it) || it.type != type_a || !contains(it.position)) continue;
    s.delete_item(i);
    // The copy was filled before the deletion, so the new item takes over the old position and
    // angles, and the place's nation becomes its owner.
    it.type = type_b;
    s.create_item(type_b, world, it, nation);
  }
}

// Unlike the E search, this asks for no attack trigger: the first hostile unit in scene order is
// the answer.
int32_t Place::find_enemy_unit() const {
  PlaceServices& s = place_services();
  std::vector<PlaceUnit> units;
  units_inside(units);
  for (const PlaceUnit& u : units)
    if (s.is_hostile(u.nation, nation)) return u.recno;
  return 0;
}

int32_t Place::find_own_unit() const {
  std::vector<PlaceUnit> units;
  units_inside(units);
  for (const PlaceUnit& u : units)
    if (u.nation == nation) return u.recno;
  return 0;
}

int32_t Place::count_own_units(int* count) const {
  int n = 0;
  int32_t last = 0;
  if (world) {
    BBox wide = area;
    wide.min = D3DVECTOR{area.min.x - 2000, area.min.y - 2000, area.min.z - 2000};
    wide.max = D3DVECTOR{area.max.x + 2000, area.max.y + 2000, area.max.z + 2000};
    std::vector<PlaceUnit> units;
    place_services().units_in_box(world, wide, units);
    for (const PlaceUnit& u : units) {
      const D3DVECTOR& p = u.position;
      const bool inside = wide.min.x <= p.x && p.x <= wide.max.x && wide.min.y <= p.y && p.y <= wide.max.y &&
                          wide.min.z <= p.z && p.z <= wide.max.z;
      // Membership comes from the attribute block, not the nation: place 7 looks for 1007.
      if (u.alive && inside && u.attribute_place == recno + 1000) {
        ++n;
        last = u.recno;
      }
    }
  }
  if (count) *count = n;
  return last;
}

void Place::process(uint32_t frame_ms) {
  PlaceServices& s = place_services();
  for (int i = 1; i <= slot_count; ++i) {
    const int32_t occupant = slot_units[i - 1];
    if (!occupant) continue;
    if (!s.unit_exists(occupant)) {
      slot_units[i - 1] = 0;
      continue;
    }
    D3DVECTOR at{0, 0, 0};
    // A unit whose position can't be had keeps its slot; one outside the area loses it and is told
    // with place 0, slot 0.
    if (s.unit_position(occupant, at) && !contains(at)) {
      slot_units[i - 1] = 0;
      s.set_unit_parking(occupant, 0, 0);
    }
  }
  population_timer += static_cast<int32_t>(frame_ms);
  if (population_timer >= GROWTH_MS) {
    if (population < max_population) ++population;
    // Restarts from 0 instead of carrying the excess: 59990 + 20 = 60010 adds one inhabitant and
    // drops the 10 ms. It restarts at the population ceiling too.
    population_timer = 0;
  }
}

// The saved record.

namespace {

void put_vec(uint8_t* p, const D3DVECTOR& v) {
  bytes::put_f32(p, v.x);
  bytes::put_f32(p + 4, v.y);
  bytes::put_f32(p + 8, v.z);
}

D3DVECTOR get_vec(const uint8_t* p) {
  return D3DVECTOR{bytes::get_f32(p), bytes::get_f32(p + 4), bytes::get_f32(p + 8)};
}

void put_i32(uint8_t* p, int32_t v) {
  bytes::put_u32(p, static_cast<uint32_t>(v));
}

}  // namespace

void Place::write_record(uint8_t* out) const {
  // Zeroes the bytes no field fills, such as the four at 474.
  std::memset(out, 0, RECORD_SIZE);
  bytes::put_u16(out + 0, static_cast<uint16_t>(recno));
  bytes::put_u16(out + 2, static_cast<uint16_t>(id));
  out[4] = type;
  std::memcpy(out + 5, name, NAME_SIZE);
  put_i32(out + 38, nation);
  put_vec(out + 42, position);
  bytes::put_f32(out + 54, heading);
  put_vec(out + 58, area.min);
  put_vec(out + 70, area.max);
  put_i32(out + 82, population);
  put_i32(out + 86, max_population);
  put_i32(out + 90, population_timer);
  put_i32(out + 94, entrance_count);
  // Tables are written at full length whatever the count, which keeps later offsets fixed: 98 + 12
  // * 8 = 194, where the slot count sits.
  for (int i = 0; i < MAX_ENTRANCES; ++i) put_vec(out + 98 + 12 * i, entrances[i]);
  put_i32(out + 194, slot_count);
  for (int i = 0; i < MAX_SLOTS; ++i) {
    put_vec(out + 198 + 12 * i, slot_positions[i]);
    bytes::put_f32(out + 354 + 4 * i, slot_facings[i]);
    put_i32(out + 406 + 4 * i, slot_units[i]);
  }
  put_i32(out + 458, spawn_count);
  put_i32(out + 462, captured);
  bytes::put_f32(out + 466, unit_view_angle);
  put_i32(out + 470, run_time_word);
  // 474: the actor; places have no model yet.
  put_i32(out + 478, world ? 1 : 0);
  // Without scene links there is nothing to ask about, and all three flags are stored as 0.
  const uint32_t links = scene_links ? place_services().sector_flags(*this) : 0;
  put_i32(out + 482, links & 1 ? 1 : 0);
  put_i32(out + 486, links & 2 ? 1 : 0);
  put_i32(out + 490, links & 4 ? 1 : 0);
  put_i32(out + 494, first_facility_ ? 1 : 0);
  put_i32(out + 498, last_facility_ ? 1 : 0);
}

bool Place::read_record(const uint8_t* in) {
  // Both counts are checked before the first assignment, so a refused record leaves the place as
  // it was.
  const int32_t entrances_read = bytes::get_i32(in + 94), slots_read = bytes::get_i32(in + 194);
  if (entrances_read < 0 || entrances_read > MAX_ENTRANCES || slots_read < 0 || slots_read > MAX_SLOTS)
    return false;
  recno = bytes::get_i16(in + 0);
  id = bytes::get_i16(in + 2);
  type = in[4];
  std::memcpy(name, in + 5, NAME_SIZE);
  // The bytes may fill all 33 characters, so the terminator is set here.
  name[NAME_SIZE - 1] = 0;
  // Assigned directly, not through set_nation, so no nation or facility hears of it.
  nation = bytes::get_i32(in + 38);
  position = get_vec(in + 42);
  heading = bytes::get_f32(in + 54);
  area.min = get_vec(in + 58);
  area.max = get_vec(in + 70);
  population = bytes::get_i32(in + 82);
  max_population = bytes::get_i32(in + 86);
  population_timer = bytes::get_i32(in + 90);
  entrance_count = entrances_read;
  for (int i = 0; i < MAX_ENTRANCES; ++i) entrances[i] = get_vec(in + 98 + 12 * i);
  slot_count = slots_read;
  for (int i = 0; i < MAX_SLOTS; ++i) {
    slot_positions[i] = get_vec(in + 198 + 12 * i);
    slot_facings[i] = bytes::get_f32(in + 354 + 4 * i);
    slot_units[i] = bytes::get_i32(in + 406 + 4 * i);
  }
  spawn_count = bytes::get_i32(in + 458);
  captured = bytes::get_i32(in + 462);
  unit_view_angle = bytes::get_f32(in + 466);
  run_time_word = 0;
  // Tells the caller to read a world number next; PlaceArray::read then joins the place to that
  // world.
  saved_world = bytes::get_u32(in + 478) != 0;
  // The links are dropped without telling the services or the facilities, so read into a place
  // that has none, as PlaceArray::read does with a new one.
  world = nullptr;
  scene_links = nullptr;
  first_facility_ = last_facility_ = nullptr;
  return true;
}
