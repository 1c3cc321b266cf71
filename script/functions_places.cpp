// Places (ids 168-185 and 352): finding them, counting the units inside (with the soldiers their
// barracks still have to send out), capture and owner, and the angles units stand at. A place or
// unit that is absent answers 0 and changes nothing.
#include <cmath>
#include <string>

#include "game/place.h"
#include "game/place_array.h"
#include "items/item.h"
#include "items/modify_item_array.h"
#include "nations/nation_array.h"
#include "script/script_families.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

// Degrees to the radians a place keeps, the factor itself held as a 32-bit float.
constexpr float DEGREE = 0.017453292f;
// The two item classes that hand_over_defences passes to another nation; other items in the place
// keep theirs.
constexpr int16_t ITEM_GATE = 1, ITEM_WALL = 4;
constexpr double PARKED_DISTANCE = 10.0;
// In radians, a little under 6 degrees.
constexpr float PARKED_ANGLE = 0.1f;

// The number is cut to 16 bits before the range test, so 65537 reads as place 1. Records count
// from 1, and whatever falls outside gives null, which leaves the handlers a single case to check.
Place* place_at(const ScriptCall& call, int n) {
  const int16_t recno = int16_t(call.integer(n));
  if (recno < 1 || recno > place_array.size()) return nullptr;
  return place_array[recno];
}

// Works as place_at does, but for units. A dead unit is still returned if its record is there.
Unit* unit_at(const ScriptCall& call, int n) {
  const int16_t recno = int16_t(call.integer(n));
  if (recno < 1 || recno > unit_array.size()) return nullptr;
  return unit_array[recno];
}

// The siege weapons and the gates, walls and towers standing in the place go to `nation`.
void hand_over_defences(const Place& place, int16_t nation) {
  for (int32_t i = unit_array.size(); i >= 1; --i) {
    Unit* u = unit_array[i];
    // Units that already belong to the nation are passed over, so set_nation runs only where the
    // side really changes.
    if (!u || u->is_dead() || u->nation_recno == nation) continue;
    const UnitType* t = unit_res[u->unit_type];
    if (!t || t->unit_class != UNIT_SIEGE_WEAPON || !place.contains(u->position)) continue;
    u->set_nation(nation);
  }
  for (int32_t i = 1; i <= modify_item_array.size(); ++i) {
    Item* it = modify_item_array[i];
    if (!it || (it->class_code != ITEM_GATE && it->class_code != ITEM_WALL)) continue;
    // Unlike units, items have their nation written directly, without a test for whether it
    // differs.
    if (place.contains(it->position)) it->nation = nation;
  }
}

// 168
void search_place_by_name(ScriptCall& call) {
  const std::string name = call.text(0);
  // An empty name is answered with 0 before any search is made.
  call.answer(name.empty() ? 0 : place_array.find_by_name(name.c_str()));
}

// 169
void search_for_unit_in_place(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  // The temporary text lives until the whole expression ends, so its pointer holds during the
  // search.
  call.answer(p ? p->search_for_unit(call.text(1).c_str()) : 0);
}

// 170
void is_unit_inside_place(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  const Unit* u = unit_at(call, 1);
  // The unit's present position decides, not the place_recno it carries, so a unit assigned to the
  // place but standing outside it gives 0.
  call.answer(p && u && p->contains(u->position) ? 1 : 0);
}

// 171-174: the unit is the one asking; its enemies are counted.
void number_of_enemy_in_place(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  // The unit number goes on as 16 bits without being looked up here; the next three handlers do
  // the same.
  call.answer(p ? p->number_of_enemy(int16_t(call.integer(1))) : 0);
}

void number_of_fightable_enemy_in_place(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  call.answer(p ? p->number_of_fightable_enemy(int16_t(call.integer(1))) : 0);
}

void enemy_exist_in_place(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  call.answer(p ? p->enemy_exist(int16_t(call.integer(1))) : 0);
}

void fightable_enemy_exist_in_place(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  call.answer(p ? p->fightable_enemy_exist(int16_t(call.integer(1))) : 0);
}

// 175: answers whether any is there; 176 counts them.
void number_of_people_by_nation_in_place(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  call.answer(p ? p->number_of_people_by_nation(call.text(1).c_str()) : 0);
}

void people_by_nation_exist_in_place(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  call.answer(p ? p->people_by_nation_exist(call.text(1).c_str()) : 0);
}

// 177
void general_by_nation_exist_in_place(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  call.answer(p ? p->general_by_nation_exist(call.text(1).c_str()) : 0);
}

// 178
void get_spawn_unit_count_in_place(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  call.answer(p ? p->spawn_count : 0);
}

// 179
void change_all_item_in_place(ScriptCall& call) {
  Place* p = place_at(call, 0);
  if (!p) return call.answer(0);
  p->change_all_items(call.integer(1), call.integer(2));
  call.answer(1);
}

// 180
void get_place_captured(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  call.answer(p ? p->captured : 0);
}

// 181: the place keeps its owner; its defences change sides between FRENCH and ENGLISH.
void set_place_captured(ScriptCall& call) {
  Place* p = place_at(call, 0);
  if (!p) return call.answer(0);
  const int32_t captured = call.integer(1);
  // The mark is stored for any place, whoever owns it; only the handing over below depends on the
  // owner.
  p->captured = captured;
  const int16_t first = int16_t(nation_array.find_by_code("FRENCH"));
  const int16_t second = int16_t(nation_array.find_by_code("ENGLISH"));
  int16_t to = 0;
  // A FRENCH place marked captured sends its defences to ENGLISH, and a later 0 sends them back to
  // FRENCH. This works because p->nation still names the original owner. A code that was not found
  // is 0 and is ruled out first, or a place with nation 0 would match it.
  if (first && p->nation == first)
    to = captured ? second : first;
  else if (second && p->nation == second)
    to = captured ? first : second;
  // The target stays 0 when the owner is neither of the two nations, or when the side to receive
  // the defences was not found; nothing is then handed over.
  if (to) hand_over_defences(*p, to);
  call.answer(1);
}

// 182
void set_place_nation_by_code(ScriptCall& call) {
  Place* p = place_at(call, 0);
  if (!p) return call.answer(0);
  const std::string code = call.text(1);
  const int16_t n = int16_t(nation_array.find_by_code(code.c_str()));
  // An unknown code leaves the place and its defences alone, yet the answer is still 1.
  if (n) {
    p->set_nation_by_code(code.c_str());
    // Must follow the change of nation, because the new owner is read back from the place.
    hand_over_defences(*p, int16_t(p->nation));
  }
  call.answer(1);
}

// 183: divided at double precision and truncated toward zero (359 reads back as 358).
void get_place_unit_view_angle(ScriptCall& call) {
  const Place* p = place_at(call, 0);
  // The cast drops the fraction, so an angle stored a hair below a whole degree reads as one
  // degree less.
  call.answer(p ? int32_t(double(p->unit_view_angle) / double(DEGREE)) : 0);
}

// 184
void set_place_unit_view_angle(ScriptCall& call) {
  Place* p = place_at(call, 0);
  if (!p) return call.answer(0);
  // The angle is not brought into one turn: 450 is kept as about 7.85 radians.
  p->unit_view_angle = float(call.integer(1)) * DEGREE;
  call.answer(1);
}

// 185
void set_parking_dir(ScriptCall& call) {
  Place* p = place_at(call, 0);
  if (!p) return call.answer(0);
  const float facing = float(call.integer(1)) * DEGREE;
  // Both bounds are needed: slot_count says how many slots are in use, and MAX_SLOTS keeps the
  // writes inside the array. Slots beyond the count keep their old facing.
  for (int i = 0; i < p->slot_count && i < Place::MAX_SLOTS; ++i) p->slot_facings[i] = facing;
  call.answer(1);
}

// 352: standing on its slot, facing the slot's way.
void is_unit_parked(ScriptCall& call) {
  const Unit* u = unit_at(call, 0);
  // The unit names its own place, so the script gives no place number. The record is range-checked
  // before it is used as an index.
  if (!u || u->place_recno < 1 || u->place_recno > place_array.size()) return call.answer(0);
  const Place* p = place_array[u->place_recno];
  const int slot = u->place_slot;
  // Slot numbers start at 1 here, while set_parking_dir counts its array from 0. Slot 0 or a
  // number past either bound answers 0 before a position is asked for.
  if (!p || slot < 1 || slot > p->slot_count || slot > Place::MAX_SLOTS) return call.answer(0);
  const D3DVECTOR& at = p->slot_position(slot);
  // All three axes count: offsets of 6, 6 and 6 make a distance of about 10.4, which is too far,
  // while 5, 5 and 5 make about 8.7 and pass.
  const double dx = double(u->position.x) - at.x, dy = double(u->position.y) - at.y,
               dz = double(u->position.z) - at.z;
  const bool near = std::sqrt(dx * dx + dy * dy + dz * dz) < PARKED_DISTANCE;
  const bool facing = std::fabs(u->facing - p->slot_facing(slot)) < PARKED_ANGLE;
  // Both tests must hold, and both limits are strict, so a distance of exactly 10 does not count
  // as parked.
  call.answer(near && facing ? 1 : 0);
}

// No entry has a second function: each place call is finished once its handler returns.
constexpr ScriptFunctionEntry functions[] = {
    {168, search_place_by_name},
    {169, search_for_unit_in_place},
    {170, is_unit_inside_place},
    {171, number_of_enemy_in_place},
    {172, number_of_fightable_enemy_in_place},
    {173, enemy_exist_in_place},
    {174, fightable_enemy_exist_in_place},
    {175, number_of_people_by_nation_in_place},
    {176, people_by_nation_exist_in_place},
    {177, general_by_nation_exist_in_place},
    {178, get_spawn_unit_count_in_place},
    {179, change_all_item_in_place},
    {180, get_place_captured},
    {181, set_place_captured},
    {182, set_place_nation_by_code},
    {183, get_place_unit_view_angle},
    {184, set_place_unit_view_angle},
    {185, set_parking_dir},
    {352, is_unit_parked},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_places() {
  return functions;
}
