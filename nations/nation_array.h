// The nations of the scenario (global `nation_array`): one `Nation` per row of the "NATION" table,
// each with its relation to every other nation (status, the hostility that combat reads, how much it
// likes the other, treaties and trade), the sorted lists of its troop leaders, single units and places,
// and a small economy that runs once per game day. What a nation needs to know of the units it asks
// through `nations_imports`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct NationImage;
struct TalkMsg;
class SaveReader;
class SaveWriter;

// Relation statuses.
enum : int8_t {
  RELATION_WAR = 0,
  RELATION_CEASE_FIRE = 1,
  RELATION_NEUTRAL = 2,
  RELATION_FRIENDLY = 3,
  RELATION_ALLIANCE = 4,
  RELATION_SCRIPTED = 5,
};

// What one nation keeps about another: the 244-byte entry of the saved nation.
struct NationRelation {
  static constexpr int SIZE = 244;
  static constexpr int TALK_TYPES = 20;

  uint8_t hostile = 0;       // units of the two nations fight each other
  uint8_t trade_treaty = 0;  // set on both sides together
  int8_t status = RELATION_NEUTRAL;
  int32_t status_date = 0;  // game day of the last status change
  int32_t value = 0;        // how much this nation likes the other, -100..100
  float goodwill = 0.0f;
  int16_t war_count = 0;
  int16_t status_cap = 0;
  int32_t last_gift_date = 0;
  int32_t gift_total = 0;
  float exports = 0.0f, exports_last = 0.0f;
  float imports = 0.0f, imports_last = 0.0f;
  // Per message type: the game day before which a message of that type between the two is not answered.
  int32_t talk_date[TALK_TYPES] = {};

  // All zero, then neutral.
  void reset() { *this = NationRelation{}; }
  // talk_date[type] becomes at least today + days x (70 + random(60)) / 100.
  void set_talk_delay(int type, int days);
  float exports_12m() const;
  float imports_12m() const;

  void to_bytes(uint8_t* at) const;
  void from_bytes(const uint8_t* at);
};

class Nation {
 public:
  static constexpr int MAX_RELATIONS = 20;
  static constexpr int INCOME_KINDS = 8, EXPENSE_KINDS = 17;
  static constexpr int MAX_TRAINEES = 20, PERSONALITY = 6;
  // The three lists, in the order the saved image keeps their counts.
  enum List { SINGLES = 0, LEADERS = 1, PLACES = 2, LISTS = 3 };

  // Sets up a new nation for row res_id of the "NATION" table (this nation's recno already set).
  void init(int res_id);
  void deinit();

  int race_id() const;

  // The entry for nation n (1..20). Any other number answers a shared "no relation" entry (hostile,
  // status -1), made afresh on each call, so nothing past the table is read or kept.
  NationRelation& relation(int n);
  const NationRelation& relation(int n) const;
  // Status towards n; -1 for a number outside 1..20.
  int relation_status(int n) const;
  void set_relation_value(int n, int value);
  // Statuses outside 0..5 change nothing. Unless mirrored, a cease-fire younger than 5 days cannot
  // turn to war, and nation n takes the same status towards this one (mirrored).
  void set_relation_status(int n, int status, bool mirrored);
  void set_hostile(int n, bool flag);
  void set_mutual_flag(int n, bool flag);
  void make_friendly(int n);
  void make_alliance(int n);
  void change_status_with_penalty(int n, int status);
  void change_reputation(float delta);

  void add_income(int kind, float amount, bool flagged);
  void add_expense(int kind, float amount, bool flagged);
  void add_food(float amount);
  void remove_food(float amount);
  void give_money(int n, float amount);
  void add_strength(int delta);
  // Does nothing: the strength follows the units.
  void set_military_strength(int) {}
  // 1 when cash >= 2, population >= 1 and recruits >= 1; unless test_only, takes one recruit for 2.
  bool take_recruit_cost(bool test_only);

  // List upkeep: asks the units (through nations_imports) for the unit's nation and troop.
  void add_unit(int unit_recno);
  void remove_unit(int unit_recno);
  // Asks the place array for the place's owner.
  void add_place(int place_recno);
  void remove_place(int place_recno);
  int leader_count() const { return static_cast<int>(lists_[LEADERS].size()); }
  int single_count() const { return static_cast<int>(lists_[SINGLES].size()); }
  int place_count() const { return static_cast<int>(lists_[PLACES].size()); }
  const std::vector<int16_t>& leaders() const { return lists_[LEADERS]; }
  const std::vector<int16_t>& singles() const { return lists_[SINGLES]; }
  const std::vector<int16_t>& places() const { return lists_[PLACES]; }
  int list_capacity(List l) const { return capacity_[l]; }

  void surrender_to(int n);
  void transfer_units_to(int n);

  float profit_12m() const;
  float consumption_12m() const;

  // The day: scores, trainees, the attack flags and (kind 3) the answers to the messages it received.
  void next_day();
  void update_scores();
  void update_trainees();
  void process_talk();
  void next_year();

  // The decision scores towards nation x, each compared with a uniform draw; they change nothing.
  float trade_score(int x) const;
  float friend_score(int x) const;
  float alliance_score(int x) const;
  float war_readiness(int x) const;
  float ceasefire_score(int x) const;
  float tribute_score(int x, float amount) const;
  float aid_score(int x, float amount) const;

  // The saved image: the record field by field, the relations and the lists.
  void to_image(NationImage& image) const;
  void from_image(const NationImage& image);

  int16_t recno = 0;
  int16_t res_id = 0;
  uint8_t deleted = 0;
  uint8_t kind = 0;
  int16_t king_recno = 0;
  int32_t res_code = 0;
  uint8_t colour[4] = {};  // B, G, R, A
  int32_t unit_count = 0;
  char name[65] = {};
  NationRelation relations[MAX_RELATIONS];
  uint8_t attacked_today = 0;
  uint8_t attacked_recently = 0;
  int32_t attacked_date = 0;
  float reputation = 0.0f;
  float cash = 0.0f;
  float food = 0.0f;
  int32_t recruits = 0;
  int32_t military_strength = 0;
  float profit = 0.0f, profit_last = 0.0f;
  float tax_income = 0.0f, tax_income_last = 0.0f;
  float flagged_expense = 0.0f, flagged_expense_last = 0.0f;
  float income[INCOME_KINDS] = {}, income_last[INCOME_KINDS] = {};
  float total_income = 0.0f, total_income_last = 0.0f;
  float expense[EXPENSE_KINDS] = {}, expense_last[EXPENSE_KINDS] = {};
  float total_expense = 0.0f, total_expense_last = 0.0f;
  float unnamed = 0.0f, unnamed_last = 0.0f;
  float food_in = 0.0f, food_in_last = 0.0f;
  float food_out = 0.0f, food_out_last = 0.0f;
  float food_change = 0.0f, food_change_last = 0.0f;
  float reputation_change = 0.0f, reputation_change_last = 0.0f;
  float population = 0.0f;
  float income_rate = 0.0f;
  float demand_rate = 0.0f;
  float production_rate = 0.0f;
  float home_share = 0.0f;
  float consumption = 0.0f, consumption_last = 0.0f;
  float surplus = 0.0f, surplus_last = 0.0f;
  float tax_rate = 0.0f;
  float sales_tax = 0.0f;
  float export_tariff = 0.0f;
  float import_tariff = 0.0f;
  float population_score = 0.0f;
  float military_score = 0.0f;
  float economy_score = 0.0f;
  float reputation_score = 0.0f;
  float total_score = 0.0f;
  int32_t trainee_count = 0;
  int8_t trainee_days[MAX_TRAINEES] = {};
  float personality[PERSONALITY] = {};

 private:
  // Inserts v into list l unless present, growing the room by the list's rule; removes it if present.
  void list_insert(List l, int16_t v);
  void list_remove(List l, int16_t v);
  // The answer to a waiting message: accepted, rejected, or 0 for none.
  int decide(const TalkMsg& msg);

  std::vector<int16_t> lists_[LISTS];
  int16_t capacity_[LISTS] = {};
  bool allocated_[LISTS] = {};
};

class NationArray {
 public:
  static constexpr int MAX_NATIONS = 20;

  // One nation per "NATION" row, in row order.
  void init();
  // From the highest record down, every nation is freed; player_nation becomes 0.
  void deinit();
  // A new nation for row res_id, in the first free slot; answers its record number.
  int create(int res_id);
  // A zeroed nation in slot recno (a saved game's), growing the array to it; null when recno is
  // outside 1..MAX_NATIONS or taken.
  Nation* create_empty(int recno);

  // Null for a free slot or a number out of range.
  Nation* operator[](int recno) const;
  bool is_nation_deleted(int recno) const;
  // 0 when a == b; 1 when either is 0; 0 when either is outside 1..20 or its slot is free or
  // deleted; otherwise a's entry for b.
  int is_hostile(int a, int b) const;
  // The relation status of a towards b; -1 when either has no entry.
  int relation_status(int a, int b) const;
  // Highest record number (free slots included).
  int size() const { return static_cast<int>(nations_.size()); }
  int live_count() const;
  // From the highest record down, the first nation (dissolved ones too) of that row, 0 when none.
  int find_by_res_id(int res_id) const;
  // The live nation of a "NATION" code, 0 when none.
  int find_by_code(const char* code) const;

  // Every live nation's day in record order, then the drift of one random pair, then the market.
  void next_day();
  void next_month() {}
  void next_year();
  void drift_relations();
  void run_market();

  // The saved-game section: the player nation, then the nations in object-array form (a live flag per
  // record, the image, its relations again and its lists), then the free slots.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  int32_t player_nation = 0;
  // The nation being processed, 0 when none.
  int32_t processing = 0;

 private:
  std::vector<std::unique_ptr<Nation>> nations_;
};

extern NationArray nation_array;
