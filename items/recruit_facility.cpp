/*
 * Runs a recruiting office: it copies what can be recruited from the recruit table, queues orders
 * and passes the recruits on to a barrack. set_recruit_list() also sets the office's level and its
 * place's population from the first record. add_recruit() appends to the queue and process()
 * serves its front, one unit per call, so orders are met in the sequence they came in.
 */
#include "items/recruit_facility.h"

#include "data/item_res.h"
#include "data/recruit_res.h"
#include "items/barrack.h"
#include "items/facility_array.h"

namespace {

constexpr const char* ENGLISH_FLAG = "Object\\Models_Items\\Flags\\EnglishFlag\\english_flag";
constexpr const char* FRENCH_FLAG = "Object\\Models_Items\\Flags\\FrenchFlag\\french_flag";

// The record's units, null when the number names no record or it lists none.
const RecruitRecord* record_with_units(int32_t n) {
  if (n < 1 || n > recruit_res.count()) return nullptr;
  const RecruitRecord& r = recruit_res[n];
  return r.units.empty() ? nullptr : &r;
}

void copy_units(const RecruitRecord& r, std::vector<RecruitFacility::ListEntry>& out) {
  for (const RecruitUnit& u : r.units) out.push_back({u.unit_type, u.value, u.number});
}

}  // namespace

void RecruitFacility::set_recruit_list(int32_t first, int32_t second) {
  first_list = std::make_unique<std::vector<ListEntry>>();
  const RecruitRecord* r = record_with_units(first);
  // Without a usable first record the office gets an empty first list, and the second list, level
  // and population stay as they were.
  if (!r) return;
  first_record = first;
  copy_units(*r, *first_list);
  value = r->value;
  if (r->level > 0) recruit_level = static_cast<int8_t>(r->level);
  // A record with a population sets the current and the maximum figure alike; 0 leaves the place's
  // own numbers.
  if (r->population > 0)
    if (Place* p = place()) p->max_population = p->population = r->population;
  second_list = std::make_unique<std::vector<ListEntry>>();
  second_record = second;
  if (const RecruitRecord* r2 = record_with_units(second)) copy_units(*r2, *second_list);
}

void RecruitFacility::add_recruit(int16_t unit_type, int32_t troop_number, int32_t count) {
  orders.push_back({unit_type, troop_number, count});
}

void RecruitFacility::pop_order() {
  if (!orders.empty()) orders.erase(orders.begin());
}

void RecruitFacility::update_flag() {
  Place* p = place();
  if (!p) return;
  const int32_t english = item_res.find(ENGLISH_FLAG), french = item_res.find(FRENCH_FLAG);
  if (p->captured)
    p->change_all_items(english, french);
  else
    p->change_all_items(french, english);
}

void RecruitFacility::process() {
  if (const Place* p = place())
    population_margin = static_cast<int32_t>(float(p->population) - float(p->max_population) * 0.95f);
  // An unset barrack number, or one naming no barrack, hands over nothing.
  Facility* f = facility_array[barrack_recno];
  Barrack* barrack = f ? f->as_barrack() : nullptr;
  // While the barrack still has member orders the queue waits, and the head order is tried again
  // on the next call.
  if (!barrack || barrack->member_order_count > 0 || orders.empty()) return;
  RecruitOrder& head = orders.front();
  barrack->add_member(head.unit_type, static_cast<int16_t>(head.troop), 1, recruit_level);
  Barrack::Order& o = barrack->opening_order;
  // Resetting the order first clears whatever an earlier recruit left in the fields not set below.
  o = Barrack::Order();
  o.type = MOVE_TO_TARGET;
  o.priority = 5;
  o.params[0] = static_cast<int32_t>(position.x);
  o.params[1] = static_cast<int32_t>(position.y);
  o.params[2] = static_cast<int32_t>(position.z);
  o.duration_ms = 5000;
  // The unit is handed over before the count drops, so an order for 3 lasts three hand-overs.
  if (--head.left <= 0) pop_order();
}
