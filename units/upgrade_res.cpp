/*
 * Loads the upgrades and the named upgrade lists from the game's tables, and keeps the list of
 * upgrades a unit has gained. Records are numbered from 1, with 0 for none, and stand at index
 * number - 1. Upgrades must be loaded before the lists, because a list row gives its upgrade by
 * name and find() turns it into a number at load time. In a unit's own list, level counts the
 * steps gained and applied the steps already taken, so the difference is what is still pending.
 */
#include "units/upgrade_res.h"

#include <cstring>
#include <initializer_list>
#include <optional>

#include "data/table_columns.h"
#include "foundation/error_reporter.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"
#include "foundation/translate.h"

UpgradeRes upgrade_res;

namespace {

// The characters of an "UPITEM" record that holds the cost and prerequisite columns.
constexpr int COLUMNS_WITH_COSTS = 16 + 32 + 32 + 6 + 6 + 6 + 2 + 6 + 2 + 6;

struct TypeWord {
  const char* word;
  int16_t type;
};

constexpr TypeWord TYPE_WORDS[] = {
    {"STRENGTH", UPGRADE_STRENGTH},
    {"DEXTERITY", UPGRADE_DEXTERITY},
    {"DEFENSE", UPGRADE_DEFENSE},
    {"CHARISMA", UPGRADE_CHARISMA},
    {"LEADERSHIP", UPGRADE_LEADERSHIP},
    {"HIT_POINT", UPGRADE_HIT_POINT},
    {"ENERGY_POINT", UPGRADE_ENERGY_POINT},
    {"NEW_COMBO", UPGRADE_NEW_COMBO},
    {"JUMP_ATTACK_B", UPGRADE_JUMP_ATTACK_B},
    {"DOWN_ATTACK", UPGRADE_DOWN_ATTACK},
    {"RUSH_ATTACK", UPGRADE_RUSH_ATTACK},
    {"ENERGY_ATTACK", UPGRADE_ENERGY_ATTACK},
    {"RANGE_ATTACK", UPGRADE_RANGE_ATTACK},
    {"HORSE_ATTACK_A", UPGRADE_HORSE_ATTACK_A},
    {"HORSE_ATTACK_B", UPGRADE_HORSE_ATTACK_B},
};

}  // namespace

// Case is ignored, and a word that is not in the table gives UPGRADE_NONE.
int16_t UpgradeRes::parse_type(const char* word) {
  for (const TypeWord& t : TYPE_WORDS)
    if (Misc::equal_nocase(word, t.word)) return t.type;
  return UPGRADE_NONE;
}

void UpgradeRes::init() {
  // Clearing first lets init() be called again. A missing table is no failure here: its records
  // stay empty and initialised is still set.
  deinit();
  load_upgrades();
  load_lists();
  initialised = 1;
}

void UpgradeRes::deinit() {
  // Pointers handed out by get() and get_unit_upgrade_list_res() point into these vectors and end
  // here.
  records_.clear();
  lists_.clear();
  initialised = 0;
}

void UpgradeRes::load_upgrades() {
  Db* db = game_set.table("UPITEM");
  if (!db) return;
  const TableColumns columns(*db, "UPITEM", {16, 32, 32, 6, 6, 6, 2, 6});
  if (!columns.ok()) return;
  // A table may go on with each step's cost and the code of the upgrade a skill needs; without
  // them every step is free and needs nothing.
  std::optional<TableColumns> costs;
  // The ten widths add up to 114 characters; the first eight alone take 106.
  if (db->data_length() >= COLUMNS_WITH_COSTS)
    costs.emplace(*db, "UPITEM", std::initializer_list<int>{16, 32, 32, 6, 6, 6, 2, 6, 2, 6});
  records_.resize(static_cast<size_t>(db->rec_count()));
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    Upgrade& u = records_[static_cast<size_t>(i - 1)];
    // Sixteen characters and the terminator.
    char word[17];
    columns.text(rec, 0, word, 16);
    u.type = parse_type(word);
    u.recno = static_cast<int16_t>(i);
    columns.text(rec, 1, u.name, Upgrade::NAME_CHARS);
    columns.text(rec, 2, u.text, Upgrade::NAME_CHARS);
    // Only the text is remapped; the name stays as read, and find() compares with it.
    remap_high_chars(u.text, Upgrade::NAME_CHARS);
    for (int c = 0; c < 3; ++c) columns.text(rec, 3 + c, u.combo_codes[c], Upgrade::CODE_MAX);
    u.level = static_cast<int16_t>(columns.number(rec, 6));
    columns.text(rec, 7, u.code, Upgrade::CODE_MAX);
    if (costs) {
      u.cost = static_cast<int16_t>(costs->number(rec, 8));
      costs->text(rec, 9, u.prerequisite, Upgrade::CODE_MAX);
    }
  }
}

void UpgradeRes::load_lists() {
  // The set holds one open table at a time: the list names first, then each list's rows.
  Db* db = game_set.table("UPGRADE");
  if (!db) return;
  const TableColumns columns(*db, "UPGRADE", {32, 8});
  if (!columns.ok()) return;
  lists_.resize(static_cast<size_t>(db->rec_count()));
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    UnitUpgradeListRes& list = lists_[static_cast<size_t>(i - 1)];
    list.recno = static_cast<int16_t>(i);
    columns.text(rec, 0, list.name, 32);
    columns.text(rec, 1, list.table, 8);
  }
  for (UnitUpgradeListRes& list : lists_) load_list_entries(list);
}

void UpgradeRes::load_list_entries(UnitUpgradeListRes& list) {
  Db* db = game_set.table(list.table);
  // A list whose table is missing or does not fit keeps no entries, and its loaded mark is not
  // set.
  if (!db) return;
  const TableColumns columns(*db, list.table, {2, 32});
  if (!columns.ok()) return;
  list.entries.resize(static_cast<size_t>(db->rec_count()));
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    UnitUpgradeListEntryRes& e = list.entries[static_cast<size_t>(i - 1)];
    e.level = static_cast<int16_t>(columns.number(rec, 0));
    char name[33];
    columns.text(rec, 1, name, 32);
    // An unknown name is stored as 0 and its row is kept.
    e.upgrade = static_cast<int16_t>(find(name));
  }
  list.loaded = 1;
}

// With duplicate names the lowest record number wins.
int32_t UpgradeRes::find(const char* name) const {
  for (const Upgrade& u : records_)
    if (Misc::equal_nocase(u.name, name)) return u.recno;
  return 0;
}

int32_t UpgradeRes::find_unit_list(const char* name) const {
  for (const UnitUpgradeListRes& l : lists_)
    if (Misc::equal_nocase(l.name, name)) return l.recno;
  return 0;
}

const Upgrade* UpgradeRes::get(int32_t i) const {
  if (i < 1 || i > count()) {
    error_reporter.fatal("UpgradeRes::get: upgrade %d is not in 1..%d", i, count());
    return nullptr;
  }
  return &records_[static_cast<size_t>(i - 1)];
}

const UnitUpgradeListRes* UpgradeRes::get_unit_upgrade_list_res(int32_t i) const {
  if (i < 1 || i > list_count()) {
    error_reporter.fatal("UpgradeRes::get_unit_upgrade_list_res");
    return nullptr;
  }
  return &lists_[static_cast<size_t>(i - 1)];
}

bool UpgradeRes::is_skill(int32_t i) const {
  if (i < 1 || i > count()) {
    error_reporter.fatal("UpgradeRes::operator[]");
    return false;
  }
  // The test relies on the numeric order of the upgrade codes: a new code inside 8..16 would count
  // as a skill.
  const int16_t type = records_[static_cast<size_t>(i - 1)].type;
  return type >= 8 && type <= 16;
}

// Takes one pending step. With level 2 and applied 0, two calls succeed and the third answers
// false.
bool UnitUpgradeEntry::apply_next() {
  if (applied >= level) return false;
  ++applied;
  return true;
}

// Gives null for a number out of range and for a list that has no array yet.
UnitUpgradeEntry* UnitUpgradeList::operator[](int32_t i) const {
  return array_ && i >= 1 && i <= array_->count() ? static_cast<UnitUpgradeEntry*>(array_->get(i)) : nullptr;
}

// Gaining an upgrade again raises the level of its entry instead of adding a second one. Returns
// the entry's number, or 0 when no upgrade was given.
int32_t UnitUpgradeList::add(int16_t upgrade) {
  if (upgrade == 0) return 0;
  for (int32_t i = count(); i >= 1; --i) {
    UnitUpgradeEntry* e = (*this)[i];
    if (e->upgrade == upgrade) {
      ++e->level;
      return i;
    }
  }
  if (!array_) {
    array_ = new DynArr();
    array_->init(sizeof(UnitUpgradeEntry), GROWTH);
  }
  const UnitUpgradeEntry entry{upgrade, 1, 0, 1};
  array_->add(&entry);
  return array_->count();
}

bool UnitUpgradeList::apply_pending(int16_t upgrade) {
  if (upgrade == 0) return false;
  for (int32_t i = count(); i >= 1; --i) {
    UnitUpgradeEntry* e = (*this)[i];
    // Entries with nothing pending are passed over, since append() can leave several for one
    // upgrade; at most one step is taken per call.
    if (e->upgrade == upgrade && e->applied < e->level) return e->apply_next();
  }
  return false;
}

void UnitUpgradeList::copy_from(const UnitUpgradeList& other) {
  // Copying a list to itself must stop here, because free() would destroy the source.
  if (&other == this) return;
  free();
  if (other.count() == 0) return;
  array_ = new DynArr();
  array_->init(sizeof(UnitUpgradeEntry), GROWTH);
  for (int32_t i = 1; i <= other.count(); ++i) array_->add(other[i]);
}

// Adds the entry as it stands, counts included, without merging it into an existing one as add()
// does.
void UnitUpgradeList::append(const UnitUpgradeEntry& entry) {
  if (!array_) {
    array_ = new DynArr();
    array_->init(sizeof(UnitUpgradeEntry), GROWTH);
  }
  array_->add(&entry);
}

void UnitUpgradeList::free() {
  if (!array_) return;
  array_->free();
  delete array_;
  // The null pointer makes a second call harmless and lets the list be filled again.
  array_ = nullptr;
}
