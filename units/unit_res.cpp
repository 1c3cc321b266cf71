/*
 * Turns the pack's text entries into UnitType records and serves them by 1-based number or by
 * name. init loads the entries in order and hands each to parse, which reads it item by item
 * through an EntryReader and resolves names to numbers in the other resource tables; add then
 * appends the result. Since items are told apart by position alone, each read must consume exactly
 * its own words. The first failure in an entry is reported and latched, after which the remaining
 * reads yield empty or zero values. The types also count references to their models, so that a
 * model is acquired on first use and released with the last.
 */
#include "units/unit_res.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "data/race_res.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "foundation/reslx.h"
#include "units/anim_res.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"

UnitRes unit_res;

namespace {

// A word's position is its code, so the order must match the UnitClass enum.
constexpr const char* CLASS_WORDS[] = {
    "CITIZEN", "LIGHT_INFANTRY", "HEAVY_INFANTRY", "POLEMAN",      "MACEMAN",
    "ARCHER",  "CROSSBOW_MAN",   "CAVALRY",        "SIEGE_WEAPON", "CART"};
// Same order as the UnitRank enum, since the position is the code.
constexpr const char* RANK_WORDS[] = {"INFANTRY", "ARCHER", "CAVALRY", "CAPTAIN", "GENERAL", "KING"};
// Positions match the UnitKind values: CANNON is 4 and SEIGE_TOWER is 8. The words are compared
// with the data as spelt here.
constexpr const char* KIND_WORDS[] = {"NORMAL",     "MAIN",          "HORSE",   "ELEPHANT",    "CANNON",
                                      "FAUCONNEAU", "CROSSBOW",      "ANIMAL",  "SEIGE_TOWER", "BOMBARD",
                                      "TREBUCHET",  "BATTERING_RAM", "AUTOBOW", "CART",        "SPECIAL"};
constexpr const char* BODY_WORDS[] = {"FAT", "NORMAL", "SHORT"};
constexpr const char* SHAPE_WORDS[] = {"None", "Sphere", "Box3d", "Cylinder"};

struct TriggerWord {
  const char* word;
  uint32_t bit;
};
constexpr TriggerWord TRIGGER_WORDS[] = {
    {"TRIGGER_ATTACK", 0x1},
    {"TRIGGER_ARROW_ATTACK", 0x2},
    {"TRIGGER_THROW", 0x10},
    {"TRIGGER_STONE_ATTACK", 0x40},
    {"TRIGGER_INTERACT", 0x200},
    {"TRIGGER_DOWN_ATTACK", 0x400},
    {"TRIGGER_EXPLOSIVE_ARROW_ATTACK", 0x2000},
    {"TRIGGER_EXPLOSIVE_KEG_ATTACK", 0x4000},
};

constexpr const char* HERO_NAMES[] = {"ZERA_OF_VOL", "BRUL_DE_KOVS", "KORLEM", "MIRVALD"};

// Answers the position of the first match, case ignored; the array length is deduced, so a longer
// table needs no change here.
template <size_t N>
int16_t code_of(const char* const (&words)[N], const char* word, int16_t fallback) {
  for (size_t i = 0; i < N; ++i)
    if (Misc::equal_nocase(word, words[i])) return static_cast<int16_t>(i);
  return fallback;
}

template <size_t N>
const char* name_of(const char* const (&words)[N], int16_t code) {
  return code >= 0 && static_cast<size_t>(code) < N ? words[code] : "?";
}

// Cuts an overlong text and still ends it with a zero: a 33-byte field keeps 32 characters. A null
// source gives an empty field.
void copy_field(char* dst, size_t dst_size, const char* src) {
  if (std::snprintf(dst, dst_size, "%s", src ? src : "") < 0) dst[0] = 0;
}

// Preference of a class (rows) for a target class (columns LIGHT_INFANTRY .. CROSSBOW_MAN, then
// SIEGE_WEAPON); rows CITIZEN, CAVALRY and CART, and targets of other classes, give 0.
constexpr int8_t PREFERENCE[9][7] = {
    {0, 0, 0, 0, 0, 0, 0},  // CITIZEN
    {4, 2, 1, 3, 5, 6, 0},  // LIGHT_INFANTRY
    {6, 3, 4, 5, 2, 1, 0},  // HEAVY_INFANTRY
    {5, 4, 3, 6, 2, 1, 0},  // POLEMAN
    {4, 1, 2, 3, 6, 5, 0},  // MACEMAN
    {2, 5, 6, 1, 4, 3, 0},  // ARCHER
    {2, 5, 6, 1, 4, 3, 0},  // CROSSBOW_MAN
    {0, 0, 0, 0, 0, 0, 0},  // CAVALRY
    {1, 2, 3, 4, 5, 6, 7},  // SIEGE_WEAPON
};

// The item cursor over one entry's text: every read names the item it belongs to, and a text that
// ends before it is refused.
class EntryReader {
 public:
  // The pack and entry names are kept as pointers for messages, so they must outlive the reader.
  EntryReader(const uint8_t* data, uint32_t size, const char* pack, const char* entry)
      : text_(data, size), pack_(pack), entry_(entry) {}

  // The next word; "" once the text has ended (reported once).
  const char* word(int item, const char* what) {
    // After a failure the text is not touched again, and callers get "" rather than null, so they
    // can use the word without a test.
    const char* w = failed_ ? nullptr : text_.next_word();
    if (!w) ends(item, what);
    return w ? w : "";
  }
  bool failed() const { return failed_; }
  // The label, then the value word.
  const char* value(int item, const char* what) {
    word(item, what);
    return word(item, what);
  }
  int32_t integer(int item, const char* what) {
    // A word that is no number gives 0. The clamp matters where long is wider than 32 bits.
    const long v = std::strtol(value(item, what), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
  }
  int16_t integer16(int item, const char* what) {
    // Out-of-range numbers stick at the limit instead of wrapping: 40000 becomes 32767.
    return static_cast<int16_t>(std::clamp<int32_t>(integer(item, what), INT16_MIN, INT16_MAX));
  }
  float real(int item, const char* what) { return std::strtof(value(item, what), nullptr); }
  // The label, then the rest of its line (at most 256 characters), cut to the field.
  void line(int item, const char* what, char* dst, size_t dst_size) {
    word(item, what);
    // The label can be the last thing in the text; without this test a missing value would pass as
    // an empty line.
    if (!failed_ && text_.is_eof()) ends(item, what);
    // Zero-filled with one byte to spare, so a failed read copies an empty string.
    char buffer[257] = {};
    if (!failed_) text_.get_line(buffer, 256);
    copy_field(dst, dst_size, buffer);
  }
  // Characters left after the cursor.
  uint32_t left() const {
    const uint8_t* end = text_.text + text_.text_size;
    // The comparison keeps a cursor at or past the end from wrapping into a huge unsigned count.
    return text_.cursor < end ? static_cast<uint32_t>(end - text_.cursor) : 0;
  }
  void refuse(const char* why, int item, const char* what, int32_t value, int32_t most) {
    if (!failed_)
      error_reporter.fatal("Error reading %s, entry %s: item %d (%s) is %d; %s %d", pack_, entry_, item, what,
                           value, why, most);
    // Latched so that only the first fault of an entry is reported and later reads stop.
    failed_ = true;
  }
  void unknown_race(const char* race) {
    if (!failed_) error_reporter.fatal("Unknown Race %s in %s, entry %s", race, pack_, entry_);
    failed_ = true;
  }

 private:
  // The reporter returns only while it is already reporting: the parse then reads nothing more.
  void ends(int item, const char* what) {
    if (!failed_)
      error_reporter.fatal("Error reading %s, entry %s: the text ends before item %d (%s)", pack_, entry_,
                           item, what);
    failed_ = true;
  }

  FileTxt text_;
  const char* pack_;
  const char* entry_;
  bool failed_ = false;
};

int32_t anim_row(const char* name) {
  return animation_res.find_pack_entry(name);
}

}  // namespace

int16_t unit_class_code(const char* word) {
  // An unknown class becomes LIGHT_INFANTRY, code 1, not the table's first word.
  return code_of(CLASS_WORDS, word, UNIT_LIGHT_INFANTRY);
}
int16_t unit_rank_code(const char* word) {
  return code_of(RANK_WORDS, word, RANK_INFANTRY);
}
int16_t unit_kind_code(const char* word) {
  // The fallback 0 means NORMAL here, whereas for the body words below it means FAT.
  return code_of(KIND_WORDS, word, 0);
}
int16_t unit_body_code(const char* word) {
  return code_of(BODY_WORDS, word, 0);
}
int32_t unit_shape_code(const char* word) {
  // Unlike the other word tables this one respects case: "sphere" gives SHAPE_NONE, and parse then
  // reads no shape values.
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(word, SHAPE_WORDS[i]) == 0) return i;
  return SHAPE_NONE;
}
uint32_t unit_trigger_bit(const char* word) {
  for (const TriggerWord& t : TRIGGER_WORDS)
    if (Misc::equal_nocase(word, t.word)) return t.bit;
  return 0;
}
const char* unit_class_name(int16_t code) {
  return name_of(CLASS_WORDS, code);
}
const char* unit_rank_name(int16_t code) {
  return name_of(RANK_WORDS, code);
}
const char* unit_kind_name(int16_t code) {
  return name_of(KIND_WORDS, code);
}

bool is_hero_name(const char* name) {
  for (const char* h : HERO_NAMES)
    if (Misc::equal_nocase(name, h)) return true;
  return false;
}

// Expects a freshly constructed type: trigger bits are OR-ed in, and the fields of absent optional
// items are left at their defaults. The reads must stay in item order, because moving one shifts
// the meaning of all that follow.
void UnitRes::parse(const uint8_t* data, uint32_t size, const char* pack, const char* entry, UnitType& t) {
  EntryReader r(data, size, pack, entry);
  // Read only to move past it; add assigns the record number.
  r.value(1, "number");
  t.unit_class = unit_class_code(r.value(2, "class"));
  // This name serves the hero test near the end and is then overwritten with the entry's name.
  copy_field(t.name, sizeof t.name, r.value(3, "name"));
  copy_field(t.model_file, sizeof t.model_file, r.value(4, "model"));
  t.anim_entries[0] = anim_row(r.value(5, "animation group"));
  // Registration takes the animation entry, so the group has to be looked up first.
  t.models[0] = model_res.find_or_add("UNIT\\", t.model_file, t.anim_entries[0]);
  copy_field(t.alt_model_file, sizeof t.alt_model_file, r.value(6, "alternate model"));
  // The group word is consumed even when the alternate model is "none", to keep the cursor on
  // course.
  const char* alt_group = r.value(7, "alternate animation group");
  if (!Misc::equal_nocase(t.alt_model_file, "none")) {
    t.alt_anim_entry = anim_row(alt_group);
    t.alt_model = model_res.find_or_add("UNIT\\", t.alt_model_file, t.alt_anim_entry);
  }
  const char* extra = r.value(8, "extra model");
  if (!Misc::equal_nocase(extra, "none")) t.extra_model = model_res.find_or_add("MODEL\\", extra, 0);
  t.extra_variant_count = r.integer(9, "variant count");
  // Slot 0 holds the main model, which leaves two of the three slots for variants.
  if (t.extra_variant_count < 0 || t.extra_variant_count > UnitType::VARIANTS - 1) {
    r.refuse("it must be 0, 1 or", 9, "variant count", t.extra_variant_count, UnitType::VARIANTS - 1);
    // Set to 0 so that the loop below cannot index past the model arrays if the reporter returns.
    t.extra_variant_count = 0;
  }
  for (int v = 1; v <= t.extra_variant_count; ++v) {
    char file[33];
    r.line(10, "variant model", file, sizeof file);
    t.anim_entries[v] = anim_row(r.value(10, "variant animation group"));
    t.models[v] = model_res.find_or_add("UNIT\\", file, t.anim_entries[v]);
  }
  r.line(11, "icon key", t.icon_key, sizeof t.icon_key);
  r.line(12, "display name", t.display_name, sizeof t.display_name);
  r.line(13, "short name", t.short_name, sizeof t.short_name);
  t.height = r.integer16(14, "height");
  t.body = unit_body_code(r.value(15, "body"));
  t.kind = unit_kind_code(r.value(16, "kind"));
  copy_field(t.short_code, sizeof t.short_code, r.value(17, "short code"));
  // A failed read gives "", whose first character is 0.
  t.gender = r.value(18, "gender")[0];
  // Skips the label; the trigger words follow until TRIGGER_END.
  r.word(19, "triggers");
  // The failure test is what ends the loop on a truncated text, since word would go on answering
  // "".
  for (const char* w = r.word(19, "triggers"); !r.failed() && !Misc::equal_nocase(w, "TRIGGER_END");
       w = r.word(19, "triggers"))
    t.trigger_mask |= unit_trigger_bit(w);
  const char* script = r.value(20, "AI script");
  const char* dot = std::strchr(script, '.');
  if (dot && !Misc::equal_nocase(script, "NONE")) {
    // The script is looked up without its extension: "guard.txt" is searched as "guard". A word
    // without a dot leaves the type without a script and gives no warning.
    const std::string base(script, static_cast<size_t>(dot - script));
    t.ai_script = units_imports.find_unit_script(base.c_str());
    // A misspelt word would quietly leave the type without AI.
    if (t.ai_script == 0)
      error_reporter.warn("%s, entry %s: the AI script %s names no unit AI script; the type gets no AI", pack,
                          entry, script);
  }
  t.ai_interval = r.integer(21, "AI interval");
  t.rank = unit_rank_code(r.value(22, "rank"));
  copy_field(t.extra_text, sizeof t.extra_text, r.value(23, "extra text"));
  t.unit_value = r.integer16(24, "unit value");
  const char* race = r.value(25, "race");
  t.race = static_cast<int16_t>(race_res.find(race));
  if (t.race == 0) r.unknown_race(race);
  for (int i = 0; i < 5; ++i) t.move_speed[i] = r.real(26 + i, "speed");
  t.hit_points = r.integer(31, "hit points");
  t.energy_points = r.integer(32, "energy points");
  t.extra_lives = r.integer(33, "extra lives");
  t.exp_worth = r.integer(34, "experience worth");
  t.cost = r.integer(35, "cost");
  // Item 36 is present for siege weapons alone. Reading it for another class would swallow the
  // upgrade list's label and value.
  if (t.unit_class == UNIT_SIEGE_WEAPON) t.siege_cost = r.integer(36, "siege cost");
  t.upgrade_list = upgrade_res.find_unit_list(r.value(37, "upgrade list"));
  t.armour = r.integer16(38, "armour");
  // The optional armour item: a label other than "EArmorCode" is already the first hand item's.
  if (Misc::equal_nocase(r.word(39, "armour item"), "EArmorCode")) {
    t.armour_item = item_res.find(r.word(39, "armour item"));
    // Consumes the label of item 40, so that on both paths the cursor now stands at the first hand
    // item's value.
    r.word(40, "hand item 1");
  }
  // Uses word, not value, because the label has been read already.
  t.hand_items[0] = item_res.find(r.word(40, "hand item 1"));
  t.hand_items[1] = item_res.find(r.value(41, "hand item 2"));
  t.ammo_item = item_res.find(r.value(42, "ammunition"));
  t.two_hand_item = item_res.find(r.value(43, "two-handed item"));
  t.drop_list = static_cast<int16_t>(drop_item_res.find(r.value(44, "drop list")));
  t.strength = r.integer16(45, "strength");
  t.dexterity = r.integer16(46, "dexterity");
  t.defense = r.integer16(47, "defense");
  t.leadership = r.integer16(48, "leadership");
  for (int i = 0; i < 11; ++i) t.abilities[i] = r.integer16(49 + i, "ability");
  t.level = r.integer16(60, "level");
  for (int i = 0; i < 8; ++i) t.unit_params[i] = r.integer16(61 + i, "unit value");
  t.shape = unit_shape_code(r.value(69, "shape"));
  // SHAPE_NONE also ends up at the cylinder array, but its count of 0 means nothing is written.
  float* values = t.shape == SHAPE_SPHERE ? t.sphere : t.shape == SHAPE_BOX3D ? t.box : t.cylinder;
  // The counts equal the lengths of the sphere, box and cylinder arrays in UnitType, so the two
  // must change together.
  const int value_count = t.shape == SHAPE_SPHERE     ? 4
                          : t.shape == SHAPE_BOX3D    ? 6
                          : t.shape == SHAPE_CYLINDER ? 5
                                                      : 0;
  for (int i = 0; i < value_count; ++i) values[i] = static_cast<float>(r.integer(70, "shape values"));
  const int32_t crew = r.integer(71, "crew slots");
  // A slot takes at least eleven words: never more slots than the rest of the text could hold.
  const int32_t most = static_cast<int32_t>(r.left() / 11);
  if (crew < 0 || crew > most) r.refuse("the rest of the text holds at most", 71, "crew slots", crew, most);
  // A failed entry gets no slots, so a refused count never reaches the allocation.
  t.crew.resize(r.failed() ? 0 : static_cast<size_t>(crew));
  for (CrewSlot& slot : t.crew) {
    for (float& p : slot.pos) p = static_cast<float>(r.integer(72, "crew slot position"));
    slot.facing = r.real(72, "crew slot facing");
    const char role = r.value(72, "crew slot role")[0];
    // Any other letter, or an empty word after a failure, gives CREW_NONE.
    slot.role = role == 'M' ? CREW_M : role == 'F' ? CREW_F : role == 'B' ? CREW_B : CREW_NONE;
    char item[256];
    r.line(72, "crew slot item", item, sizeof item);
    slot.item = item_res.find(item);
  }
  // Must run before the next line, as it tests the name read from the text.
  t.is_hero = is_hero_name(t.name) ? 1 : 0;
  copy_field(t.name, sizeof t.name, entry);
}

// Starting with deinit lets a repeated call reload from an empty table instead of appending
// duplicates.
void UnitRes::init() {
  deinit();
  Reslx pack;
  pack.open(PACK_PATH, 1, 0);
  records_.reserve(static_cast<size_t>(pack.entry_count()));
  for (int i = 1; i <= pack.entry_count(); ++i) {
    const ResPackEntry* e = pack.entry(i);
    const uint8_t* data = pack.load(i);
    if (!e || !data) {
      error_reporter.fatal("Error reading %s: entry %d cannot be read", PACK_PATH, i);
      // Stopping, rather than skipping the entry, keeps each record number equal to its entry's
      // position.
      break;
    }
    char name[UnitType::NAME_CHARS + 1];
    copy_field(name, sizeof name, e->name);
    // A new object for each entry, so no trigger bits or optional fields carry over from the one
    // before.
    UnitType type;
    parse(data, pack.size(i), PACK_PATH, name, type);
    add(std::move(type));
  }
  pack.close();
  initialised = 1;
}

void UnitRes::deinit() {
  // Pointers handed out by get or the index operator are invalid after this.
  records_.clear();
  initialised = 0;
}

int32_t UnitRes::add(UnitType&& type) {
  // Taken before the append, so the first type gets number 1 and index 0. Appending beyond the
  // reserved room moves the records and invalidates pointers to them.
  type.recno = static_cast<int16_t>(records_.size() + 1);
  records_.push_back(std::move(type));
  return records_.back().recno;
}

// A linear search over the entry names, as parse leaves those in the name field.
int32_t UnitRes::find(const char* name) const {
  for (const UnitType& t : records_)
    if (Misc::equal_nocase(t.name, name)) return t.recno;
  return 0;
}

UnitType* UnitRes::get(int32_t id) {
  UnitType* t = (*this)[id];
  if (!t) error_reporter.fatal("UnitRes: unit type %d is not in 1..%d", id, count());
  // Still null if the reporter returns, which is why the callers below test the result.
  return t;
}

int32_t UnitRes::rank_weight(int32_t id) {
  const UnitType* t = get(id);
  if (!t) return 0;
  // Relies on the rank order: KING lies above GENERAL and so also weighs 3.
  return t->rank >= RANK_GENERAL ? 3 : t->rank == RANK_CAPTAIN ? 2 : 1;
}

int32_t UnitRes::kill_weight(int32_t id) {
  const UnitType* t = get(id);
  if (!t) return 0;
  switch (t->rank) {
    case RANK_CAPTAIN:
      return 2;
    case RANK_GENERAL:
      // The main heroine weighs more than any other general.
      return Misc::equal_nocase(t->name, "ZERA_OF_VOL") ? 4 : 3;
    case RANK_KING:
      return 0;
    default:
      return 1;
  }
}

// Counts on two levels: per variant for its own model, and in total for the extra and alternate
// models. Acquiring variants 0, 1 and 0 again loads model 0, then model 1, then only counts; the
// extra and alternate models load once, at the first call, and the answer is 3.
int32_t UnitType::acquire_model(int32_t v) {
  if (v < 0 || v > extra_variant_count) {
    error_reporter.fatal("UnitType::acquire_model: unit type %s has no model variant %d", name, v);
    return total_model_refs;
  }
  if (++model_refs[v] == 1) {
    // The options are set before the acquire of the same model; the first tells whether the
    // variant has an animation entry.
    model_res.set_load_options(models[v], anim_entries[v] != 0, 1, 0);
    model_res.acquire(models[v]);
  }
  if (++total_model_refs == 1) {
    // Model number 0 stands for no model, here and in release_model.
    if (extra_model) {
      model_res.set_load_options(extra_model, 0, 0, 0);
      model_res.acquire(extra_model);
    }
    if (alt_model) {
      model_res.set_load_options(alt_model, 1, 1, 0);
      model_res.acquire(alt_model);
    }
  }
  return total_model_refs;
}

// Mirrors acquire_model and must be called once for each successful acquire, with the same
// variant. The check on the variant's own count keeps it from going negative even while other
// variants are still held.
int32_t UnitType::release_model(int32_t v) {
  if (v < 0 || v > extra_variant_count || model_refs[v] <= 0) {
    error_reporter.fatal("UnitType::release_model: unit type %s holds no reference on model variant %d", name,
                         v);
    return total_model_refs;
  }
  if (--model_refs[v] == 0) model_res.release(models[v]);
  // The shared models go only when no variant is referenced any more.
  if (--total_model_refs == 0) {
    if (extra_model) model_res.release(extra_model);
    if (alt_model) model_res.release(alt_model);
  }
  return total_model_refs;
}

int32_t UnitType::target_preference(const UnitType& target) const {
  // The table has no row for CART, the one class above SIEGE_WEAPON.
  if (unit_class < 0 || unit_class > UNIT_SIEGE_WEAPON) return 0;
  int column;
  if (target.unit_class >= UNIT_LIGHT_INFANTRY && target.unit_class <= UNIT_CROSSBOW_MAN) {
    // Classes 1 to 6 map to columns 0 to 5. An ARCHER, row 5, facing a POLEMAN, class 3, reads
    // column 2 and gets 6.
    column = target.unit_class - 1;
  } else if (target.unit_class == UNIT_SIEGE_WEAPON) {
    // SIEGE_WEAPON is class 8 but takes the last column, since CAVALRY has none.
    column = 6;
  } else {
    return 0;
  }
  return PREFERENCE[unit_class][column];
}
