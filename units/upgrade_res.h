// The unit upgrades (global `upgrade_res`): the upgrade table "UPITEM" and the unit upgrade lists
// "UPGRADE" of the open game set, each list with its own table of {level, upgrade name} rows; and
// `UnitUpgradeList`, the upgrades one unit has learned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/dyn_arr.h"

struct Upgrade {
  static constexpr int NAME_CHARS = 32;
  static constexpr int CODE_MAX = 6;
  int16_t type = 0;  // UpgradeType
  int16_t recno = 0;
  char name[NAME_CHARS + 1] = {};
  char text[NAME_CHARS + 1] = {};  // high characters remapped for display
  char combo_codes[3][CODE_MAX + 1] = {};
  int16_t level = 0;
  // The value the upgrade gives: a number for the stat types, the combo code of a combo.
  char code[CODE_MAX + 1] = {};
  // The points one step costs, and the code of the upgrade a skill needs first (empty: none).
  int16_t cost = 0;
  char prerequisite[CODE_MAX + 1] = {};
};

// Types 1..7 raise an attribute; 8..16 are skills (no word gives 8).
enum UpgradeType : int16_t {
  UPGRADE_NONE = 0,
  UPGRADE_STRENGTH = 1,
  UPGRADE_DEXTERITY = 2,
  UPGRADE_DEFENSE = 3,
  UPGRADE_CHARISMA = 4,
  UPGRADE_LEADERSHIP = 5,
  UPGRADE_HIT_POINT = 6,
  UPGRADE_ENERGY_POINT = 7,
  UPGRADE_NEW_COMBO = 9,
  UPGRADE_JUMP_ATTACK_B = 10,
  UPGRADE_DOWN_ATTACK = 11,
  UPGRADE_RUSH_ATTACK = 12,
  UPGRADE_ENERGY_ATTACK = 13,
  UPGRADE_RANGE_ATTACK = 14,
  UPGRADE_HORSE_ATTACK_A = 15,
  UPGRADE_HORSE_ATTACK_B = 16,
};

struct UnitUpgradeListEntryRes {
  int16_t level = 0;
  int16_t upgrade = 0;  // 0: the name is unknown; never learned
};

struct UnitUpgradeListRes {
  int16_t recno = 0;
  char name[33] = {};
  char table[9] = {};
  std::vector<UnitUpgradeListEntryRes> entries;
  uint8_t loaded = 0;
  int32_t entry_count() const { return static_cast<int32_t>(entries.size()); }
};

class UpgradeRes {
 public:
  // Frees, then reads "UPITEM", "UPGRADE" and every list's table; a missing table is fatal.
  void init();
  void deinit();

  // The type of a type word, case ignored; 0 for any other word.
  static int16_t parse_type(const char* word);
  // 1-based number of the first upgrade (list) of that name, case ignored; 0 when none.
  int32_t find(const char* name) const;
  int32_t find_unit_list(const char* name) const;
  // Upgrade i; a number outside 1..count (from a save or a script) is fatal, naming it, and
  // answers null.
  const Upgrade* get(int32_t i) const;
  // List i; outside 1..list count fatal ("UpgradeRes::get_unit_upgrade_list_res").
  const UnitUpgradeListRes* get_unit_upgrade_list_res(int32_t i) const;
  // True for the skill types 8..16; outside 1..count fatal ("UpgradeRes::operator[]").
  bool is_skill(int32_t i) const;

  int32_t count() const { return static_cast<int32_t>(records_.size()); }
  int32_t list_count() const { return static_cast<int32_t>(lists_.size()); }
  uint8_t initialised = 0;

 private:
  void load_upgrades();
  void load_lists();
  void load_list_entries(UnitUpgradeListRes& list);

  std::vector<Upgrade> records_;
  std::vector<UnitUpgradeListRes> lists_;
};

extern UpgradeRes upgrade_res;

// One learned upgrade of a unit (8 bytes, as saved with the unit).
struct UnitUpgradeEntry {
  int16_t upgrade;
  int16_t level;    // times learned
  int16_t applied;  // levels already applied to the unit's values
  int16_t value;    // 1 when made

  bool fully_applied() const { return applied == level; }
  // One more level applied; false when all are.
  bool apply_next();
};
static_assert(sizeof(UnitUpgradeEntry) == 8);

// The upgrades a unit has learned: an array made on the first entry, null while empty.
class UnitUpgradeList {
 public:
  static constexpr int GROWTH = 30;

  UnitUpgradeList() = default;
  ~UnitUpgradeList() { free(); }
  UnitUpgradeList(const UnitUpgradeList&) = delete;
  UnitUpgradeList& operator=(const UnitUpgradeList&) = delete;

  int32_t count() const { return array_ ? array_->count() : 0; }
  // Entry i (1-based), null outside.
  UnitUpgradeEntry* operator[](int32_t i) const;
  // Learns the upgrade once more; answers its entry's index. Upgrade 0 (an unknown name in a list)
  // is never learned: answers 0.
  int32_t add(int16_t upgrade);
  // Applies one more level of the last entry of the upgrade that has one pending; false when none.
  bool apply_pending(int16_t upgrade);
  void copy_from(const UnitUpgradeList& other);
  // Appends an entry as stored (a profile's or a saved game's).
  void append(const UnitUpgradeEntry& entry);
  void free();

 private:
  DynArr* array_ = nullptr;
};
