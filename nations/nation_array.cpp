/*
 * Keeps the nations of a game in numbered slots, together with their mutual relations, accounts
 * and sorted lists of units and places. NationArray owns the Nation objects and hands out their
 * numbers, which start at 1; nations reach one another through the global nation_array, so a
 * change that concerns two of them is written on both sides by the one that starts it. Dates and
 * yearly figures depend on the shared game_info. Saving passes each nation through a NationImage
 * with fixed byte offsets, and loading rebuilds the slots under the same numbers.
 */
#include "nations/nation_array.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/nation_res.h"
#include "foundation/byte_io.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "game/nation_image.h"
#include "game/place_array.h"
#include "game/save_stream.h"
#include "nations/nations_imports.h"

NationArray nation_array;

namespace {

int today() {
  return game_info.current_day;
}

// Relation numbers start at 1, and the entry for n is stored at n - 1.
bool valid_nation_number(int n) {
  return n >= 1 && n <= Nation::MAX_RELATIONS;
}

// The shared entry that stands for a nation number outside the table.
NationRelation& no_relation() {
  static NationRelation entry;
  // Reset on each call, so whatever a caller wrote through an earlier reference is forgotten. Two
  // such references name the same object.
  entry.reset();
  entry.hostile = 1;
  entry.status = -1;
  return entry;
}

// This year's value plus last year's share of the year not yet passed.
float twelve_months(float this_year, float last_year) {
  // On day 73, with 100 this year and 730 last year, the sum is 100 + 730 * 292 / 365 = 684.
  const int day = game_info.day_of_year;
  return this_year + last_year * static_cast<float>(365 - day) / 365.0f;
}

}  // namespace

// ---- NationRelation ----

void NationRelation::set_talk_delay(int type, int days) {
  if (type < 0 || type >= TALK_TYPES) return;
  // The delay is scaled by a random percentage starting at 70: for 180 days, a draw of 0 gives 126
  // and a draw of 30 gives the full 180.
  const int candidate = today() + days * (70 + misc.random(60)) / 100;
  // A new delay can push the date back but not bring it forward.
  talk_date[type] = std::max(talk_date[type], candidate);
}

float NationRelation::exports_12m() const {
  return twelve_months(exports, exports_last);
}

float NationRelation::imports_12m() const {
  return twelve_months(imports, imports_last);
}

void NationRelation::to_bytes(uint8_t* at) const {
  // Byte 0 and bytes 44 to 119 have no field and stay zero. The buffer must hold SIZE bytes.
  std::memset(at, 0, SIZE);
  at[1] = hostile;
  at[2] = trade_treaty;
  // A status of -1 is stored as 0xFF; from_bytes gets the sign back through int8_t.
  at[3] = static_cast<uint8_t>(status);
  bytes::put_u32(at + 4, static_cast<uint32_t>(status_date));
  bytes::put_u32(at + 8, static_cast<uint32_t>(value));
  bytes::put_f32(at + 12, goodwill);
  bytes::put_u16(at + 16, static_cast<uint16_t>(war_count));
  bytes::put_u16(at + 18, static_cast<uint16_t>(status_cap));
  bytes::put_u32(at + 20, static_cast<uint32_t>(last_gift_date));
  bytes::put_u32(at + 24, static_cast<uint32_t>(gift_total));
  bytes::put_f32(at + 28, exports);
  bytes::put_f32(at + 32, exports_last);
  bytes::put_f32(at + 36, imports);
  bytes::put_f32(at + 40, imports_last);
  for (int t = 0; t < TALK_TYPES; ++t) bytes::put_u32(at + 120 + 4 * t, static_cast<uint32_t>(talk_date[t]));
}

void NationRelation::from_bytes(const uint8_t* at) {
  // The offsets mirror those in to_bytes, so a field moved in one has to move in the other.
  hostile = at[1];
  trade_treaty = at[2];
  status = static_cast<int8_t>(at[3]);
  status_date = bytes::get_i32(at + 4);
  value = bytes::get_i32(at + 8);
  goodwill = bytes::get_f32(at + 12);
  war_count = bytes::get_i16(at + 16);
  status_cap = bytes::get_i16(at + 18);
  last_gift_date = bytes::get_i32(at + 20);
  gift_total = bytes::get_i32(at + 24);
  exports = bytes::get_f32(at + 28);
  exports_last = bytes::get_f32(at + 32);
  imports = bytes::get_f32(at + 36);
  imports_last = bytes::get_f32(at + 40);
  for (int t = 0; t < TALK_TYPES; ++t) talk_date[t] = bytes::get_i32(at + 120 + 4 * t);
}

// ---- Nation: creation ----

void Nation::init(int row) {
  // recno must be set before this runs: the loop below uses it to skip the nation itself and to
  // find the entries others hold about it.
  res_id = static_cast<int16_t>(row);
  res_code = row;
  // A row outside the table leaves the name as it was, but the remaining starting values are still
  // set.
  if (row >= 1 && row <= nation_res.count()) {
    std::strncpy(name, nation_res[row].name, sizeof name - 1);
    name[sizeof name - 1] = 0;
  }
  kind = 3;
  std::memset(colour, 0, sizeof colour);
  for (int n = 1; n <= MAX_RELATIONS; ++n) {
    relations[n - 1].reset();
    if (n == recno) continue;
    // Both directions are cleared, so a nation placed in a reused slot does not inherit what
    // others thought of the former holder.
    if (Nation* other = nation_array[n]) other->relation(recno).reset();
  }
  reputation = 10.0f;
  cash = 5000.0f;
  military_strength = 50;
  recruits = 100;
  population = 10000.0f;
  income_rate = 1.0f;
  demand_rate = 0.9f;
  production_rate = 1.02f;
  home_share = 0.98f;
  tax_rate = 0.1f;
  sales_tax = 0.005f;
  export_tariff = 0.002f;
  import_tariff = 0.005f;
  for (float& p : personality) p = misc.random_unit_closed();
}

// Empties the lists and marks the nation deleted; the object itself is released by NationArray.
void Nation::deinit() {
  deleted = 1;
  for (int l = 0; l < LISTS; ++l) {
    lists_[l].clear();
    lists_[l].shrink_to_fit();
    capacity_[l] = 0;
    allocated_[l] = false;
  }
}

// Answers 0 when res_id names no row of the table.
int Nation::race_id() const {
  return res_id >= 1 && res_id <= nation_res.count() ? nation_res[res_id].race : 0;
}

// ---- Nation: relations ----

NationRelation& Nation::relation(int n) {
  return valid_nation_number(n) ? relations[n - 1] : no_relation();
}

const NationRelation& Nation::relation(int n) const {
  return valid_nation_number(n) ? relations[n - 1] : no_relation();
}

// Answers -1 for an invalid number without resetting the shared entry.
int Nation::relation_status(int n) const {
  return valid_nation_number(n) ? relations[n - 1].status : -1;
}

void Nation::set_relation_value(int n, int value) {
  if (valid_nation_number(n)) relations[n - 1].value = value;
}

void Nation::set_relation_status(int n, int status, bool mirrored) {
  // A nation has no status towards itself, and a number or status out of range is ignored without
  // a sign to the caller.
  if (n == recno || !valid_nation_number(n)) return;
  if (status < RELATION_WAR || status > RELATION_SCRIPTED) return;
  NationRelation& r = relations[n - 1];
  // A cease-fire made on day 100 refuses war up to day 104 and allows it from day 105. The
  // mirrored call skips this test, so the second side follows whatever the first accepted.
  if (!mirrored && r.status == RELATION_CEASE_FIRE && status == RELATION_WAR && today() < r.status_date + 5)
    return;
  r.status = static_cast<int8_t>(status);
  r.status_date = today();
  // The cap can go down here but not up: status 2 lowers a cap of 100 to 40 and leaves a cap of 30
  // alone.
  if (status * 20 < r.status_cap) r.status_cap = static_cast<int16_t>(status * 20);
  // Statuses not named here leave the hostile flag as it stands.
  if (status == RELATION_CEASE_FIRE || status == RELATION_FRIENDLY || status == RELATION_ALLIANCE)
    r.hostile = 0;
  else if (status == RELATION_WAR)
    r.hostile = 1;
  // The mirrored call ends here; otherwise the two nations would call each other without end.
  if (mirrored) return;
  if (Nation* other = nation_array[n]) other->set_relation_status(recno, status, true);
  // War cancels the trade treaty. set_mutual_flag writes both sides itself, so the side that
  // started is enough.
  if (status == RELATION_WAR) set_mutual_flag(n, false);
}

void Nation::set_hostile(int n, bool flag) {
  // Changes this nation's view alone; the other side's flag is not touched.
  if (valid_nation_number(n)) relations[n - 1].hostile = flag ? 1 : 0;
}

void Nation::set_mutual_flag(int n, bool flag) {
  if (!valid_nation_number(n)) return;
  relations[n - 1].trade_treaty = flag ? 1 : 0;
  if (Nation* other = nation_array[n]) other->relation(recno).trade_treaty = flag ? 1 : 0;
}

void Nation::make_friendly(int n) {
  set_relation_status(n, RELATION_FRIENDLY, false);
}

void Nation::make_alliance(int n) {
  set_relation_status(n, RELATION_ALLIANCE, false);
  set_mutual_flag(n, true);
}

void Nation::change_status_with_penalty(int n, int status) {
  Nation* other = nation_array[n];
  if (other && other->reputation > 0.0f) {
    // Must be read before the new status is set, since the share depends on the old one. Against a
    // reputation of 50 the loss is 10, or 5 when leaving the scripted status.
    const float share = relation_status(n) == RELATION_SCRIPTED ? 10.0f : 20.0f;
    change_reputation(-other->reputation * share / 100.0f);
  }
  // Falling to neutral or below wipes the goodwill on both sides.
  if (status <= RELATION_NEUTRAL && valid_nation_number(n)) {
    relations[n - 1].goodwill = 0.0f;
    if (other) other->relation(recno).goodwill = 0.0f;
  }
  set_relation_status(n, status, false);
}

void Nation::change_reputation(float delta) {
  // Gains shrink as a positive reputation grows: at 75, a gain of 10 becomes 10 * 75 / 150 = 5.
  // Losses, and gains from zero or below, count in full.
  if (delta > 0.0f && reputation > 0.0f) delta = delta * (150.0f - reputation) / 150.0f;
  reputation = std::clamp(reputation + delta, -100.0f, 100.0f);
  // Records the change after the damping but before the clamp: a loss of 50 at -80 ends at -100,
  // yet adds -50 here.
  reputation_change += delta;
}

// ---- Nation: accounts ----

void Nation::add_income(int kind_, float amount, bool flagged) {
  cash += amount;
  // An unknown kind misses the breakdown but still counts in the cash, total and profit.
  if (kind_ >= 0 && kind_ < INCOME_KINDS) income[kind_] += amount;
  total_income += amount;
  profit += amount;
  if (flagged) tax_income += amount;
}

void Nation::add_expense(int kind_, float amount, bool flagged) {
  cash -= amount;
  if (kind_ >= 0 && kind_ < EXPENSE_KINDS) expense[kind_] += amount;
  total_expense += amount;
  // Income raises profit and expense lowers it, so it follows total_income minus total_expense
  // through the year.
  profit -= amount;
  if (flagged) flagged_expense += amount;
}

void Nation::add_food(float amount) {
  food += amount;
  food_in += amount;
  // The net of the year's food_in and food_out, kept apart from the stock in food, which carries
  // over from year to year.
  food_change += amount;
}

void Nation::remove_food(float amount) {
  food -= amount;
  food_out += amount;
  food_change -= amount;
}

void Nation::give_money(int n, float amount) {
  Nation* other = nation_array[n];
  add_expense(14, amount, false);
  if (other) other->add_income(5, amount, false);
  if (!valid_nation_number(n)) return;
  NationRelation& mine = relations[n - 1];
  mine.last_gift_date = today();
  // The fraction is cut off, so a gift of 99.9 adds 99 to the total.
  mine.gift_total += static_cast<int32_t>(amount);
  // Both nations put off the same four talk types, but each entry makes its own random draw, so
  // their dates can differ.
  for (int type : {15, 16, 13, 14}) {
    mine.set_talk_delay(type, 180);
    if (other) other->relation(recno).set_talk_delay(type, 180);
  }
}

void Nation::add_strength(int delta) {
  military_strength += delta;
  // A loss greater than the strength ends at zero.
  if (military_strength < 0) military_strength = 0;
}

bool Nation::take_recruit_cost(bool test_only) {
  // These minimums match the charges below, so paying takes none of the three below zero. With
  // test_only set, the answer comes without any charge.
  if (cash < 2.0f || population < 1.0f || recruits < 1) return false;
  if (!test_only) {
    add_expense(9, 2.0f, false);
    population -= 1.0f;
    recruits -= 1;
  }
  return true;
}

float Nation::profit_12m() const {
  return twelve_months(profit, profit_last);
}

float Nation::consumption_12m() const {
  return twelve_months(consumption, consumption_last);
}

// Meant to run once per year's end: a second run would overwrite last year's figures with the
// zeros just set.
void Nation::next_year() {
  auto rotate = [](float& now, float& last) {
    // The copy must come before the reset, or last year's figure would be lost.
    last = now;
    now = 0.0f;
  };
  rotate(profit, profit_last);
  rotate(tax_income, tax_income_last);
  rotate(flagged_expense, flagged_expense_last);
  for (int k = 0; k < INCOME_KINDS; ++k) rotate(income[k], income_last[k]);
  rotate(total_income, total_income_last);
  for (int k = 0; k < EXPENSE_KINDS; ++k) rotate(expense[k], expense_last[k]);
  rotate(total_expense, total_expense_last);
  rotate(unnamed, unnamed_last);
  rotate(food_in, food_in_last);
  rotate(food_out, food_out_last);
  rotate(food_change, food_change_last);
  rotate(reputation_change, reputation_change_last);
  rotate(consumption, consumption_last);
  rotate(surplus, surplus_last);
  for (NationRelation& r : relations) {
    rotate(r.exports, r.exports_last);
    rotate(r.imports, r.imports_last);
  }
}

// ---- Nation: lists ----

void Nation::list_insert(List l, int16_t v) {
  // The lists stay sorted and free of duplicates; the binary searches here and in list_remove rely
  // on it.
  std::vector<int16_t>& list = lists_[l];
  const auto at = std::lower_bound(list.begin(), list.end(), v);
  if (at != list.end() && *at == v) return;
  const int needed = static_cast<int>(list.size()) + 1;
  if (needed > capacity_[l]) {
    // Room grows by half plus 7: the first entry makes room for 8, and the ninth for 9 + 4 + 7 =
    // 20. The limit keeps it within int16_t. The figure is kept by hand because it is saved with
    // the list.
    capacity_[l] = static_cast<int16_t>(std::min(needed + needed / 2 + 7, 32767));
    // reserve() can move the elements and invalidate the iterator, so the position is remembered
    // as a number.
    const size_t pos = static_cast<size_t>(at - list.begin());
    list.reserve(static_cast<size_t>(capacity_[l]));
    allocated_[l] = true;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), v);
    return;
  }
  list.insert(at, v);
}

void Nation::list_remove(List l, int16_t v) {
  std::vector<int16_t>& list = lists_[l];
  const auto at = std::lower_bound(list.begin(), list.end(), v);
  // A value that is not in the list is ignored, and the recorded room stays as it was.
  if (at != list.end() && *at == v) list.erase(at);
}

void Nation::add_unit(int unit_recno) {
  const int16_t u = static_cast<int16_t>(unit_recno);
  // Files the unit by its present state, so calling this again after a change of owner or troop
  // moves it to the right lists. A unit that is in a troop without leading it ends up in neither.
  const bool ours = nations_imports.unit_nation(unit_recno) == recno;
  if (ours && nations_imports.unit_is_troop_leader(unit_recno))
    list_insert(LEADERS, u);
  else
    list_remove(LEADERS, u);
  if (ours && !nations_imports.unit_is_in_troop(unit_recno))
    list_insert(SINGLES, u);
  else
    list_remove(SINGLES, u);
}

void Nation::remove_unit(int unit_recno) {
  // Both lists are tried without asking what the unit is, so this does not depend on its present
  // state.
  list_remove(LEADERS, static_cast<int16_t>(unit_recno));
  list_remove(SINGLES, static_cast<int16_t>(unit_recno));
}

void Nation::add_place(int place_recno) {
  // A deleted place becomes null here and is therefore taken off the list, as is a place that
  // belongs to another nation.
  const Place* place = place_array.is_deleted(place_recno) ? nullptr : place_array[place_recno];
  if (place && place->nation == recno)
    list_insert(PLACES, static_cast<int16_t>(place_recno));
  else
    list_remove(PLACES, static_cast<int16_t>(place_recno));
}

void Nation::remove_place(int place_recno) {
  list_remove(PLACES, static_cast<int16_t>(place_recno));
}

// ---- Nation: surrender ----

void Nation::surrender_to(int n) {
  if (king_recno) {
    // Done before the transfer, while the king still belongs to this nation.
    nations_imports.unit_set_rank(king_recno, 4);
    king_recno = 0;
  }
  transfer_units_to(n);
}

void Nation::transfer_units_to(int n) {
  for (int u = nations_imports.unit_count(); u >= 1; --u) {
    if (nations_imports.unit_is_deleted(u) || nations_imports.unit_nation(u) != recno) continue;
    nations_imports.unit_set_nation(u, n);
  }
  // The object stays in its slot, so it can still be looked up and create() will not reuse its
  // number.
  deleted = 1;
}

// ---- Nation: the saved image ----

namespace {

// Byte positions in a packed record; some are odd, such as 4967 for a 32-bit date, so values go
// through the byte helpers instead of casts. The spacing leaves room for 8 income kinds (5029 to
// 5061) and 17 expense kinds (5101 to 5169); more would run into the next field.
constexpr size_t AT_RECNO = 0, AT_RES_ID = 2, AT_DELETED = 4, AT_KIND = 5, AT_KING = 6, AT_RES_CODE = 8,
                 AT_COLOUR = 12, AT_UNIT_COUNT = 16, AT_NAME = 20, AT_ATTACKED_TODAY = 4965,
                 AT_ATTACKED_RECENTLY = 4966, AT_ATTACKED_DATE = 4967, AT_REPUTATION = 4973, AT_CASH = 4977,
                 AT_FOOD = 4981, AT_RECRUITS = 4997, AT_STRENGTH = 5001, AT_PROFIT = 5005,
                 AT_TAX_INCOME = 5013, AT_FLAGGED_EXPENSE = 5021, AT_INCOME = 5029, AT_INCOME_LAST = 5061,
                 AT_TOTAL_INCOME = 5093, AT_EXPENSE = 5101, AT_EXPENSE_LAST = 5169, AT_TOTAL_EXPENSE = 5237,
                 AT_UNNAMED = 5245, AT_FOOD_IN = 5253, AT_FOOD_OUT = 5261, AT_FOOD_CHANGE = 5269,
                 AT_REPUTATION_CHANGE = 5277, AT_POPULATION = 5285, AT_INCOME_RATE = 5289,
                 AT_DEMAND_RATE = 5293, AT_PRODUCTION_RATE = 5297, AT_HOME_SHARE = 5301,
                 AT_CONSUMPTION = 5305, AT_SURPLUS = 5313, AT_TAX_RATE = 5321, AT_SALES_TAX = 5325,
                 AT_EXPORT_TARIFF = 5329, AT_IMPORT_TARIFF = 5333, AT_POPULATION_SCORE = 5337,
                 AT_MILITARY_SCORE = 5341, AT_ECONOMY_SCORE = 5345, AT_REPUTATION_SCORE = 5349,
                 AT_TOTAL_SCORE = 5369, AT_TRAINEE_COUNT = 5373, AT_TRAINEE_DAYS = 5377,
                 AT_PERSONALITY = 5397;

// A this-year/last-year pair stored as two neighbouring floats.
void put_pair(uint8_t* rec, size_t at, float now, float last) {
  // A pair takes 8 bytes: profit at 5005 puts last year's figure at 5009, and the next field
  // begins at 5013.
  bytes::put_f32(rec + at, now);
  bytes::put_f32(rec + at + 4, last);
}

void get_pair(const uint8_t* rec, size_t at, float& now, float& last) {
  now = bytes::get_f32(rec + at);
  last = bytes::get_f32(rec + at + 4);
}

}  // namespace

void Nation::to_image(NationImage& image) const {
  uint8_t* rec = image.record;
  // NationArray::write reuses one image for the whole table, so zeroing the record keeps the gaps
  // between fields from carrying over another nation's bytes.
  std::memset(rec, 0, NationImage::RECORD_SIZE);
  bytes::put_u16(rec + AT_RECNO, static_cast<uint16_t>(recno));
  bytes::put_u16(rec + AT_RES_ID, static_cast<uint16_t>(res_id));
  rec[AT_DELETED] = deleted;
  rec[AT_KIND] = kind;
  bytes::put_u16(rec + AT_KING, static_cast<uint16_t>(king_recno));
  bytes::put_u32(rec + AT_RES_CODE, static_cast<uint32_t>(res_code));
  std::memcpy(rec + AT_COLOUR, colour, 4);
  bytes::put_u32(rec + AT_UNIT_COUNT, static_cast<uint32_t>(unit_count));
  std::memcpy(rec + AT_NAME, name, sizeof name);
  rec[AT_NAME + sizeof name - 1] = 0;
  for (int n = 0; n < MAX_RELATIONS; ++n) {
    // Relations are written twice, inside the record and as separate entries; from_image reads the
    // separate ones.
    relations[n].to_bytes(rec + NationImage::RELATIONS_AT + static_cast<size_t>(n) * NationRelation::SIZE);
    relations[n].to_bytes(image.relations[n]);
  }
  rec[AT_ATTACKED_TODAY] = attacked_today;
  rec[AT_ATTACKED_RECENTLY] = attacked_recently;
  bytes::put_u32(rec + AT_ATTACKED_DATE, static_cast<uint32_t>(attacked_date));
  bytes::put_f32(rec + AT_REPUTATION, reputation);
  bytes::put_f32(rec + AT_CASH, cash);
  bytes::put_f32(rec + AT_FOOD, food);
  bytes::put_u32(rec + AT_RECRUITS, static_cast<uint32_t>(recruits));
  bytes::put_u32(rec + AT_STRENGTH, static_cast<uint32_t>(military_strength));
  put_pair(rec, AT_PROFIT, profit, profit_last);
  put_pair(rec, AT_TAX_INCOME, tax_income, tax_income_last);
  put_pair(rec, AT_FLAGGED_EXPENSE, flagged_expense, flagged_expense_last);
  for (int k = 0; k < INCOME_KINDS; ++k) {
    bytes::put_f32(rec + AT_INCOME + 4 * k, income[k]);
    bytes::put_f32(rec + AT_INCOME_LAST + 4 * k, income_last[k]);
  }
  put_pair(rec, AT_TOTAL_INCOME, total_income, total_income_last);
  for (int k = 0; k < EXPENSE_KINDS; ++k) {
    bytes::put_f32(rec + AT_EXPENSE + 4 * k, expense[k]);
    bytes::put_f32(rec + AT_EXPENSE_LAST + 4 * k, expense_last[k]);
  }
  put_pair(rec, AT_TOTAL_EXPENSE, total_expense, total_expense_last);
  put_pair(rec, AT_UNNAMED, unnamed, unnamed_last);
  put_pair(rec, AT_FOOD_IN, food_in, food_in_last);
  put_pair(rec, AT_FOOD_OUT, food_out, food_out_last);
  put_pair(rec, AT_FOOD_CHANGE, food_change, food_change_last);
  put_pair(rec, AT_REPUTATION_CHANGE, reputation_change, reputation_change_last);
  bytes::put_f32(rec + AT_POPULATION, population);
  bytes::put_f32(rec + AT_INCOME_RATE, income_rate);
  bytes::put_f32(rec + AT_DEMAND_RATE, demand_rate);
  bytes::put_f32(rec + AT_PRODUCTION_RATE, production_rate);
  bytes::put_f32(rec + AT_HOME_SHARE, home_share);
  put_pair(rec, AT_CONSUMPTION, consumption, consumption_last);
  put_pair(rec, AT_SURPLUS, surplus, surplus_last);
  bytes::put_f32(rec + AT_TAX_RATE, tax_rate);
  bytes::put_f32(rec + AT_SALES_TAX, sales_tax);
  bytes::put_f32(rec + AT_EXPORT_TARIFF, export_tariff);
  bytes::put_f32(rec + AT_IMPORT_TARIFF, import_tariff);
  bytes::put_f32(rec + AT_POPULATION_SCORE, population_score);
  bytes::put_f32(rec + AT_MILITARY_SCORE, military_score);
  bytes::put_f32(rec + AT_ECONOMY_SCORE, economy_score);
  bytes::put_f32(rec + AT_REPUTATION_SCORE, reputation_score);
  bytes::put_f32(rec + AT_TOTAL_SCORE, total_score);
  bytes::put_u32(rec + AT_TRAINEE_COUNT, static_cast<uint32_t>(trainee_count));
  // Copied as raw memory, unlike the fields around it, and from_image copies it back the same way.
  std::memcpy(rec + AT_TRAINEE_DAYS, trainee_days, sizeof trainee_days);
  for (int k = 0; k < PERSONALITY; ++k) bytes::put_f32(rec + AT_PERSONALITY + 4 * k, personality[k]);
  // Each list: count, room, and a presence word where the record once kept an address.
  for (int l = 0; l < LISTS; ++l) {
    // The record holds just this 8-byte head of a list; the values themselves travel in
    // image.lists.
    uint8_t* at = rec + NationImage::LIST_AT[l];
    bytes::put_u16(at, static_cast<uint16_t>(lists_[l].size()));
    bytes::put_u16(at + 2, static_cast<uint16_t>(capacity_[l]));
    bytes::put_u32(at + 4, allocated_[l] ? 1u : 0u);
    image.lists[l] = lists_[l];
  }
}

void Nation::from_image(const NationImage& image) {
  const uint8_t* rec = image.record;
  // The number comes from the image too, so the caller has to compare it with the slot, as
  // NationArray::read does.
  recno = bytes::get_i16(rec + AT_RECNO);
  res_id = bytes::get_i16(rec + AT_RES_ID);
  deleted = rec[AT_DELETED];
  kind = rec[AT_KIND];
  king_recno = bytes::get_i16(rec + AT_KING);
  res_code = bytes::get_i32(rec + AT_RES_CODE);
  std::memcpy(colour, rec + AT_COLOUR, 4);
  unit_count = bytes::get_i32(rec + AT_UNIT_COUNT);
  std::memcpy(name, rec + AT_NAME, sizeof name);
  // Ends the name even if the stored bytes contain no terminator.
  name[sizeof name - 1] = 0;
  // The entries stored one by one after the record are the ones that count.
  for (int n = 0; n < MAX_RELATIONS; ++n) relations[n].from_bytes(image.relations[n]);
  attacked_today = rec[AT_ATTACKED_TODAY];
  attacked_recently = rec[AT_ATTACKED_RECENTLY];
  attacked_date = bytes::get_i32(rec + AT_ATTACKED_DATE);
  reputation = bytes::get_f32(rec + AT_REPUTATION);
  cash = bytes::get_f32(rec + AT_CASH);
  food = bytes::get_f32(rec + AT_FOOD);
  recruits = bytes::get_i32(rec + AT_RECRUITS);
  military_strength = bytes::get_i32(rec + AT_STRENGTH);
  get_pair(rec, AT_PROFIT, profit, profit_last);
  get_pair(rec, AT_TAX_INCOME, tax_income, tax_income_last);
  get_pair(rec, AT_FLAGGED_EXPENSE, flagged_expense, flagged_expense_last);
  for (int k = 0; k < INCOME_KINDS; ++k) {
    income[k] = bytes::get_f32(rec + AT_INCOME + 4 * k);
    income_last[k] = bytes::get_f32(rec + AT_INCOME_LAST + 4 * k);
  }
  get_pair(rec, AT_TOTAL_INCOME, total_income, total_income_last);
  for (int k = 0; k < EXPENSE_KINDS; ++k) {
    expense[k] = bytes::get_f32(rec + AT_EXPENSE + 4 * k);
    expense_last[k] = bytes::get_f32(rec + AT_EXPENSE_LAST + 4 * k);
  }
  get_pair(rec, AT_TOTAL_EXPENSE, total_expense, total_expense_last);
  get_pair(rec, AT_UNNAMED, unnamed, unnamed_last);
  get_pair(rec, AT_FOOD_IN, food_in, food_in_last);
  get_pair(rec, AT_FOOD_OUT, food_out, food_out_last);
  get_pair(rec, AT_FOOD_CHANGE, food_change, food_change_last);
  get_pair(rec, AT_REPUTATION_CHANGE, reputation_change, reputation_change_last);
  population = bytes::get_f32(rec + AT_POPULATION);
  income_rate = bytes::get_f32(rec + AT_INCOME_RATE);
  demand_rate = bytes::get_f32(rec + AT_DEMAND_RATE);
  production_rate = bytes::get_f32(rec + AT_PRODUCTION_RATE);
  home_share = bytes::get_f32(rec + AT_HOME_SHARE);
  get_pair(rec, AT_CONSUMPTION, consumption, consumption_last);
  get_pair(rec, AT_SURPLUS, surplus, surplus_last);
  tax_rate = bytes::get_f32(rec + AT_TAX_RATE);
  sales_tax = bytes::get_f32(rec + AT_SALES_TAX);
  export_tariff = bytes::get_f32(rec + AT_EXPORT_TARIFF);
  import_tariff = bytes::get_f32(rec + AT_IMPORT_TARIFF);
  population_score = bytes::get_f32(rec + AT_POPULATION_SCORE);
  military_score = bytes::get_f32(rec + AT_MILITARY_SCORE);
  economy_score = bytes::get_f32(rec + AT_ECONOMY_SCORE);
  reputation_score = bytes::get_f32(rec + AT_REPUTATION_SCORE);
  total_score = bytes::get_f32(rec + AT_TOTAL_SCORE);
  trainee_count = bytes::get_i32(rec + AT_TRAINEE_COUNT);
  std::memcpy(trainee_days, rec + AT_TRAINEE_DAYS, sizeof trainee_days);
  for (int k = 0; k < PERSONALITY; ++k) personality[k] = bytes::get_f32(rec + AT_PERSONALITY + 4 * k);
  // A list comes back only when the image had one; the image reader has checked count against room.
  for (int l = 0; l < LISTS; ++l) {
    allocated_[l] = image.has_list(l);
    // A list that was absent gets no room, so its first insertion allocates again.
    capacity_[l] = allocated_[l] ? image.list_capacity(l) : 0;
    lists_[l].clear();
    if (!allocated_[l]) continue;
    lists_[l] = image.lists[l];
    // Brings back the order that list_insert and list_remove depend on: a stored 5, 3, 5 becomes
    // 3, 5.
    std::sort(lists_[l].begin(), lists_[l].end());
    lists_[l].erase(std::unique(lists_[l].begin(), lists_[l].end()), lists_[l].end());
  }
}

// ---- NationArray ----

void NationArray::init() {
  deinit();
  // The table is empty at this point, so row k lands in slot k.
  for (int row = 1; row <= nation_res.count() && row <= MAX_NATIONS; ++row) create(row);
}

void NationArray::deinit() {
  for (int n = size(); n >= 1; --n) {
    if (!nations_[static_cast<size_t>(n - 1)]) continue;
    // The nation is shut down while still in its slot, then destroyed; the slot reads as null from
    // then on.
    nations_[static_cast<size_t>(n - 1)]->deinit();
    nations_[static_cast<size_t>(n - 1)].reset();
  }
  nations_.clear();
  player_nation = 0;
}

int NationArray::create(int row) {
  // The lowest empty slot is taken first, and the table grows only when there is none. A nation
  // merely marked deleted still occupies its slot.
  int slot = 0;
  for (int n = 1; n <= size(); ++n)
    if (!nations_[static_cast<size_t>(n - 1)]) {
      slot = n;
      break;
    }
  if (!slot) {
    // No slot has the number 0, so it can report a full table.
    if (size() >= MAX_NATIONS) return 0;
    nations_.emplace_back();
    slot = size();
  }
  auto nation = std::make_unique<Nation>();
  // Number and slot are settled before init(), which needs recno to reset what the other nations
  // hold about this one.
  nation->recno = static_cast<int16_t>(slot);
  Nation* made = nation.get();
  nations_[static_cast<size_t>(slot - 1)] = std::move(nation);
  made->init(row);
  return slot;
}

Nation* NationArray::create_empty(int recno) {
  if (recno < 1 || recno > MAX_NATIONS) return nullptr;
  // Growing leaves null slots in between: number 5 in a table of two leaves 3 and 4 empty.
  if (recno > size()) nations_.resize(static_cast<size_t>(recno));
  auto& slot = nations_[static_cast<size_t>(recno - 1)];
  // An occupied slot is refused, not replaced.
  if (slot) return nullptr;
  slot = std::make_unique<Nation>();
  slot->recno = static_cast<int16_t>(recno);
  for (NationRelation& r : slot->relations) r.status = 0;  // all bytes zero
  return slot.get();
}

Nation* NationArray::operator[](int recno) const {
  // Number 0 and numbers past the end answer null, as an empty slot does. The table keeps
  // ownership of what it returns.
  if (recno < 1 || recno > size()) return nullptr;
  return nations_[static_cast<size_t>(recno - 1)].get();
}

bool NationArray::is_nation_deleted(int recno) const {
  const Nation* n = (*this)[recno];
  // True for a number out of range, for an empty slot and for a nation marked deleted, so a false
  // answer also means the pointer can be used.
  return !n || n->deleted;
}

int NationArray::is_hostile(int a, int b) const {
  if (a == b) return 0;
  // Must come before the range check, which would reject 0 and answer not hostile.
  if (a == 0 || b == 0) return 1;  // the nationless are everyone's enemy
  // A number outside the table or a free slot is no nation at all: nobody to be hostile to.
  if (!valid_nation_number(a) || !valid_nation_number(b)) return 0;
  if (is_nation_deleted(a) || is_nation_deleted(b)) return 0;
  // This is a's own entry, so swapping a and b can give another answer after a one-sided
  // set_hostile.
  return (*this)[a]->relations[b - 1].hostile;
}

int NationArray::relation_status(int a, int b) const {
  const Nation* n = (*this)[a];
  // A nation marked deleted still answers with its stored status; -1 is for no nation or an
  // invalid b.
  return n ? n->relation_status(b) : -1;
}

int NationArray::live_count() const {
  int count = 0;
  for (int n = 1; n <= size(); ++n)
    if (!is_nation_deleted(n)) ++count;
  return count;
}

int NationArray::find_by_res_id(int row) const {
  // Searching downwards makes the highest number win when several nations share a row. Nations
  // marked deleted are found too.
  for (int n = size(); n >= 1; --n) {
    const Nation* nation = (*this)[n];
    if (nation && nation->res_id == row) return n;
  }
  return 0;
}

int NationArray::find_by_code(const char* code) const {
  const int row = code ? nation_res.find(code) : 0;
  if (!row) return 0;
  const int n = find_by_res_id(row);
  // A failed search gives 0, which counts as deleted, so not found and deleted both answer 0.
  return is_nation_deleted(n) ? 0 : n;
}

void NationArray::next_year() {
  for (int n = 1; n <= size(); ++n)
    if (!is_nation_deleted(n)) (*this)[n]->next_year();
}

// ---- NationArray: the saved-game section ----

int NationArray::write(SaveWriter& w) const {
  // The section holds the player's number, the slot count, a 16-bit presence flag per slot
  // followed by the image where there is one, and last the list of free slots.
  w.raw_u32(static_cast<uint32_t>(player_nation));
  w.raw_u32(static_cast<uint32_t>(size()));
  auto image = std::make_unique<NationImage>();
  std::vector<int32_t> free;
  for (int n = 1; n <= size(); ++n) {
    const Nation* nation = (*this)[n];
    // Empty slots are written too, so the nations after them keep their numbers on loading.
    w.raw_u16(nation ? 1u : 0u);
    if (!nation) {
      free.push_back(n);
      continue;
    }
    nation->to_image(*image);
    image->write(w);
  }
  return w.free_list(free);
}

int NationArray::read(SaveReader& r) {
  // The old table goes first, so a failure further on leaves it empty or partly filled, with
  // player_nation at 0.
  deinit();
  uint32_t player = 0, slots = 0;
  if (!r.raw_u32(&player) || !r.raw_u32(&slots) || !r.check_count(slots, MAX_NATIONS, 2, "nation slots"))
    return 0;
  auto image = std::make_unique<NationImage>();
  for (uint32_t i = 1; i <= slots; ++i) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    if (!present) continue;
    if (!image->read(r)) return 0;
    // The result is used without a null check: the table was emptied above and i rises, so the
    // slot is free, and the count check has to hold i within MAX_NATIONS.
    Nation* nation = create_empty(static_cast<int>(i));
    nation->from_image(*image);
    // Relations and lists refer to nations by number, so a nation must sit in the slot it names.
    if (nation->recno != static_cast<int16_t>(i))
      return r.fail("nation " + std::to_string(i) + " calls itself nation " + std::to_string(nation->recno));
  }
  // Slots grow only as far as the last nation present: with five saved and the last two empty, the
  // size is 3 until this line makes it 5.
  if (nations_.size() < slots) nations_.resize(slots);
  std::vector<int32_t> free;
  // Reading the list moves the stream past it; the presence flags have already shown which slots
  // are empty.
  if (!r.free_list(&free, slots)) return 0;
  // A player number of 0 passes and means no nation; any other must name a filled slot.
  if (player > slots || (player && !(*this)[static_cast<int>(player)]))
    return r.fail("the player's nation " + std::to_string(player) + " is not among the saved nations");
  player_nation = static_cast<int32_t>(player);
  return 1;
}
