// The unit types (global `unit_res`), read once at start-up from the pack "UNIT\unit.res": one text
// entry per type, named by the type, its record number the entry's position. An entry is a fixed
// sequence of 72 items, each a label word (read and ignored) and a value; the order decides the
// meaning. Names of races, item types, drop lists, upgrade lists, animation groups and AI scripts are
// looked up in their tables, which load first; models are registered in the model table.
//
// A damaged entry is fatal with a message naming the pack and the entry: a text that ends before its
// 72 items (naming the item), an unknown race, a variant count other than 0, 1 or 2, a crew-slot count
// that is negative or larger than the rest of the text can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum UnitClass : int16_t {
  UNIT_CITIZEN = 0,
  UNIT_LIGHT_INFANTRY = 1,
  UNIT_HEAVY_INFANTRY = 2,
  UNIT_POLEMAN = 3,
  UNIT_MACEMAN = 4,
  UNIT_ARCHER = 5,
  UNIT_CROSSBOW_MAN = 6,
  UNIT_CAVALRY = 7,
  UNIT_SIEGE_WEAPON = 8,
  UNIT_CART = 9,
};

enum UnitRank : int16_t {
  RANK_INFANTRY = 0,
  RANK_ARCHER = 1,
  RANK_CAVALRY = 2,
  RANK_CAPTAIN = 3,
  RANK_GENERAL = 4,
  RANK_KING = 5,
};

// The type's kind word (the few that rules single out).
enum UnitKind : int16_t {
  UNIT_KIND_HORSE = 2,
  UNIT_KIND_CANNON = 4,
  UNIT_KIND_FAUCONNEAU = 5,
  UNIT_KIND_CROSSBOW = 6,
  UNIT_KIND_SEIGE_TOWER = 8,
  UNIT_KIND_BOMBARD = 9,
  UNIT_KIND_TREBUCHET = 10,
  UNIT_KIND_BATTERING_RAM = 11,
  UNIT_KIND_AUTOBOW = 12,
  UNIT_KIND_CART = 13,
};

enum UnitShape : int32_t { SHAPE_NONE = 0, SHAPE_SPHERE = 1, SHAPE_BOX3D = 2, SHAPE_CYLINDER = 3 };

// Crew roles of a slot.
enum CrewRole : uint8_t { CREW_NONE = 0, CREW_M = 1, CREW_F = 2, CREW_B = 3 };

struct CrewSlot {
  float pos[3] = {};
  float facing = 0.0f;
  uint8_t role = CREW_NONE;
  int16_t item = 0;
};

struct UnitType {
  static constexpr int VARIANTS = 3;
  static constexpr int NAME_CHARS = 32;

  int16_t recno = 0;
  int16_t unit_class = 0;
  char name[NAME_CHARS + 1] = {};
  char model_file[33] = {};
  char alt_model_file[33] = {};
  int32_t extra_model = 0;
  int32_t alt_model = 0;
  int32_t alt_anim_entry = 0;
  int32_t extra_variant_count = 0;
  int32_t model_refs[VARIANTS] = {};
  int32_t models[VARIANTS] = {};
  int32_t anim_entries[VARIANTS] = {};
  float move_speed[5] = {};  // WALK, RUN, MOVE_L (and the diagonals), MOVE_R, MOVE_B
  int32_t total_model_refs = 0;
  char display_name[41] = {};
  char short_name[33] = {};
  char icon_key[9] = {};
  int16_t height = 0;
  int16_t body = 0;  // FAT 0, NORMAL 1, SHORT 2
  char short_code[9] = {};
  char gender = 0;
  int16_t kind = 0;
  uint32_t trigger_mask = 0;
  uint8_t is_hero = 0;
  int32_t ai_interval = 0;
  int32_t ai_script = 0;
  char extra_text[33] = {};
  int16_t rank = 0;
  int16_t unit_value = 0;
  int16_t race = 0;
  int32_t hit_points = 0, energy_points = 0, extra_lives = 0, exp_worth = 0, cost = 0;
  int32_t siege_cost = 0;  // SIEGE_WEAPON only
  int32_t upgrade_list = 0;
  int16_t armour = 0;
  int16_t armour_item = 0;
  int16_t hand_items[2] = {};
  int16_t ammo_item = 0;
  int16_t two_hand_item = 0;
  int16_t drop_list = 0;
  int16_t strength = 0, dexterity = 0, defense = 0, leadership = 0;
  int16_t abilities[11] = {};
  int16_t level = 0;
  int16_t level_extra = 0;
  int16_t unit_params[8] = {};
  std::vector<CrewSlot> crew;
  int32_t shape = SHAPE_NONE;
  float sphere[4] = {};
  float box[6] = {};
  float cylinder[5] = {};

  int32_t crew_slot_count() const { return static_cast<int32_t>(crew.size()); }
  // A reference to model variant 0..2 (the extra and alternate models follow the total over all
  // variants); answers the total. A variant outside 0..extra_variant_count is fatal.
  int32_t acquire_model(int32_t variant);
  int32_t release_model(int32_t variant);
  // How much a unit of this type prefers attacking one of `target`, 0..7, higher first.
  int32_t target_preference(const UnitType& target) const;
};

// The class, rank, kind, body and shape words; unknown words give the tables' defaults.
int16_t unit_class_code(const char* word);
int16_t unit_rank_code(const char* word);
int16_t unit_kind_code(const char* word);
int16_t unit_body_code(const char* word);
int32_t unit_shape_code(const char* word);    // with case
uint32_t unit_trigger_bit(const char* word);  // 0 for any other word
const char* unit_class_name(int16_t code);
const char* unit_rank_name(int16_t code);
const char* unit_kind_name(int16_t code);
// One of the four party heroes.
bool is_hero_name(const char* name);

class UnitRes {
 public:
  static constexpr const char* PACK_PATH = "UNIT\\unit.res";

  // Reads the pack; a missing pack or a damaged entry is fatal.
  void init();
  void deinit();
  // Fills `type` from one entry's text; `pack` and `entry` name it in messages. The entry's name
  // replaces the name read from the text.
  static void parse(const uint8_t* data, uint32_t size, const char* pack, const char* entry, UnitType& type);
  // Appends a parsed type as the next record; answers its number.
  int32_t add(UnitType&& type);

  // 1-based number of the first type of that name, case ignored; 0 when none.
  int32_t find(const char* name) const;
  // Type id, null outside 1..count.
  UnitType* operator[](int32_t id) {
    return id >= 1 && id <= count() ? &records_[static_cast<size_t>(id - 1)] : nullptr;
  }
  // Type id for a number read from a save or a script: outside 1..count fatal, naming it.
  UnitType* get(int32_t id);
  int32_t count() const { return static_cast<int32_t>(records_.size()); }
  // 1 for the ranks INFANTRY, ARCHER, CAVALRY; 2 CAPTAIN; 3 GENERAL and KING.
  int32_t rank_weight(int32_t type);
  // As the rank weight, but 4 for "ZERA_OF_VOL" as GENERAL and 0 for KING.
  int32_t kill_weight(int32_t type);
  uint8_t initialised = 0;

 private:
  std::vector<UnitType> records_;
};

extern UnitRes unit_res;
