// Facilities (ids 186-200): finding them, barrack orders and their counters, the recruiting office's
// switches and capture, and the lists of shops, offices and workshops. A facility that is absent or
// of another class answers 0 and changes nothing.
#include <cmath>
#include <string>

#include "control/player_controller.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/recruit_facility.h"
#include "items/shop.h"
#include "items/workshop.h"
#include "script/script_families.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_array.h"

namespace {

// These handlers turn record numbers into typed facilities and then change or read them. A number
// passes through facility_at(), then through a class conversion such as as_barrack(), and a null
// from either step ends the handler. Recruiting offices and barracks are separate records: id 199
// stores a barrack's number in an office, and id 195 follows that number to reset the barrack's
// spawns.
constexpr int32_t NO_DISTANCE = 65535;

// Valid record numbers run from 1 to size() inclusive. The entry itself may still be null, so
// callers test the result.
Facility* facility_at(const ScriptCall& call, int n) {
  const int32_t recno = call.integer(n);
  if (recno < 1 || recno > facility_array.size()) return nullptr;
  return facility_array[recno];
}
Barrack* barrack_at(const ScriptCall& call) {
  Facility* f = facility_at(call, 0);
  return f ? f->as_barrack() : nullptr;
}
RecruitFacility* office_at(const ScriptCall& call) {
  Facility* f = facility_at(call, 0);
  return f ? f->as_recruit() : nullptr;
}
// A dead unit counts as absent, so it has no distance to a facility and lends no nation to a
// captured place.
const Unit* live_unit(int32_t recno) {
  const Unit* u = recno > 0 ? unit_array[recno] : nullptr;
  return u && !u->is_dead() ? u : nullptr;
}

// 186
void search_facility_by_name(ScriptCall& call) {
  call.answer(facility_array.find_by_name(call.text(0).c_str()));
}

// 187
void facility_barrack_add_leader(ScriptCall& call) {
  Barrack* b = barrack_at(call);
  if (!b) return call.answer(0);
  // The three numbers are cut to 16 bits on the way in; both texts live until the call returns.
  b->add_leader(int16_t(call.integer(1)), int16_t(call.integer(2)), int16_t(call.integer(3)),
                call.text(4).c_str(), call.text(5).c_str());
  call.answer(1);
}

// 188
void facility_barrack_add_member(ScriptCall& call) {
  Barrack* b = barrack_at(call);
  if (!b) return call.answer(0);
  b->add_member(int16_t(call.integer(1)), int16_t(call.integer(2)), int16_t(call.integer(3)),
                int16_t(call.integer(4)));
  call.answer(1);
}

// 189: truncated toward zero.
void get_unit_facility_distance(ScriptCall& call) {
  const Unit* u = live_unit(call.integer(0));
  const Facility* f = facility_at(call, 1);
  // Absence cannot be answered with 0 here, since 0 is a real distance.
  if (!u || !f) return call.answer(NO_DISTANCE);
  // Widening to double comes before the subtraction. Offsets of 3, 4 and 0 give 5; a distance of
  // 1.9 answers 1.
  const double dx = double(u->position.x) - f->position.x, dy = double(u->position.y) - f->position.y,
               dz = double(u->position.z) - f->position.z;
  call.answer(int32_t(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

// 190
void set_facility_follow_unit_recno(ScriptCall& call) {
  Barrack* b = barrack_at(call);
  if (!b) return call.answer(0);
  b->follow_unit = call.integer(1);
  call.answer(1);
}

// 191
void get_spawning_count(ScriptCall& call) {
  const Barrack* b = barrack_at(call);
  call.answer(b ? b->spawning_count() : 0);
}

// 192
void reset_spawn_count_in_facility(ScriptCall& call) {
  Barrack* b = barrack_at(call);
  if (!b) return call.answer(0);
  // The place keeps a spawn count of its own, so both sides are reset. A barrack without a place
  // still has its own spawns cleared.
  if (Place* p = b->place()) p->spawn_count = 0;
  b->reset_spawns();
  call.answer(1);
}

// 193
void set_can_recruit_flag(ScriptCall& call) {
  RecruitFacility* r = office_at(call);
  if (!r) return call.answer(0);
  r->can_recruit = uint8_t(call.integer(1));
  call.answer(1);
}

// 194
void set_recruit_level(ScriptCall& call) {
  RecruitFacility* r = office_at(call);
  if (!r) return call.answer(0);
  // Stored in 8 signed bits, so levels belong in -128..127.
  r->recruit_level = int8_t(call.integer(1));
  call.answer(1);
}

// 195: value 1 gives the office's place to the player's nation, full, with its barrack's orders
// cleared and the player's flags.
void set_barrack_captured(ScriptCall& call) {
  RecruitFacility* r = office_at(call);
  if (!r) return call.answer(0);
  // Any value but 1 is accepted and leaves everything as it is.
  if (call.integer(1) != 1) return call.answer(1);
  if (Place* p = r->place()) {
    p->captured = 1;
    // Without a living player unit the place keeps its nation, yet it is still marked captured and
    // filled.
    if (const Unit* player = live_unit(int32_t(player_controller.unit_recno)))
      p->set_nation(player->nation_recno);
    p->population = p->max_population;
  }
  // The number comes unchecked from id 199, so its range, the record and its class are all tested
  // before use.
  if (r->barrack_recno >= 1 && r->barrack_recno <= facility_array.size())
    if (Facility* f = facility_array[r->barrack_recno])
      if (Barrack* b = f->as_barrack()) b->reset_spawns();
  // The flag is updated last, once the place has its new nation, and also when the office has no
  // place.
  r->update_flag();
  call.answer(1);
}

// 196: the fourth argument is not used.
void facility_barrack_add_leader_order(ScriptCall& call) {
  Barrack* b = barrack_at(call);
  if (!b) return call.answer(0);
  // A reference, so the assignments below write straight into the barrack's opening order.
  Barrack::Order& o = b->opening_order;
  o.type = UnitAction::parse_type(call.text(1).c_str());
  o.priority = int8_t(call.integer(2));
  // Parameters 4 to 7 fill the four values, and the duration follows at 8.
  for (int i = 0; i < 4; ++i) o.params[i] = call.integer(4 + i);
  o.duration_ms = uint32_t(call.integer(8));
  call.answer(1);
}

// 197
void shop_set_sell_item_list(ScriptCall& call) {
  Facility* f = facility_at(call, 0);
  Shop* s = f ? f->as_shop() : nullptr;
  if (!s) return call.answer(0);
  s->set_sell_list(call.integer(1));
  call.answer(1);
}

// 198
void set_can_regen_sell_item(ScriptCall& call) {
  Facility* f = facility_at(call, 0);
  Shop* s = f ? f->as_shop() : nullptr;
  if (!s) return call.answer(0);
  s->can_regen = call.integer(1);
  call.answer(1);
}

// 199
void barrack_set_recruit_list(ScriptCall& call) {
  RecruitFacility* r = office_at(call);
  if (!r) return call.answer(0);
  r->set_recruit_list(call.integer(2), call.integer(3));
  // The number is cut to 16 bits and not looked up here; set_barrack_captured does that when it
  // needs the barrack.
  r->barrack_recno = int16_t(call.integer(1));
  call.answer(1);
}

// 200
void workshop_set_recruit_list(ScriptCall& call) {
  Facility* f = facility_at(call, 0);
  Workshop* w = f ? f->as_workshop() : nullptr;
  if (!w) return call.answer(0);
  w->set_recruit_list(call.integer(1));
  call.answer(1);
}

constexpr ScriptFunctionEntry functions[] = {
    {186, search_facility_by_name},
    {187, facility_barrack_add_leader},
    {188, facility_barrack_add_member},
    {189, get_unit_facility_distance},
    {190, set_facility_follow_unit_recno},
    {191, get_spawning_count},
    {192, reset_spawn_count_in_facility},
    {193, set_can_recruit_flag},
    {194, set_recruit_level},
    {195, set_barrack_captured},
    {196, facility_barrack_add_leader_order},
    {197, shop_set_sell_item_list},
    {198, set_can_regen_sell_item},
    {199, barrack_set_recruit_list},
    {200, workshop_set_recruit_list},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_facilities() {
  return functions;
}
