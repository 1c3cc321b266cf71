// The item types (global `item_res`): one `ItemInfo` per type, by 1-based id, read from the text
// profiles of the pack "ITEM\ITEM.RES" and of every "*.pro" below "ITEM\". The game-set tables
// "ITEMCLAS" and "ITEMTYPE" give the class and type codes (a profile may also give the number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/item_lookup.h"
#include "foundation/string_pool.h"

class FileTxt;

// The values of a unit that item requirements test; units implement it, tests fill it.
class ItemUserValues {
 public:
  virtual ~ItemUserValues() = default;
  virtual int32_t hit_points() const = 0;
  virtual int32_t max_hit_points() const = 0;
  virtual int32_t energy_points() const = 0;
  virtual int32_t max_energy_points() const = 0;
  // Strength 3, dexterity 4, defence 5, leadership 6, with the equipment's bonuses.
  virtual int32_t stat(int32_t effect_code) const = 0;
  virtual int32_t troop_morale() const = 0;
};

struct ItemRequirement {
  int32_t effect = 0;
  int32_t base = 0;
  int32_t step = 0;
  int32_t direction = -1;  // 0 "BELOW", 1 "OVER", -1 any other word (always met)
};

struct ItemEffect {
  int32_t effect = 0;
  int32_t base = 0;
  int32_t step = 0;
};

struct ItemInfo {
  static constexpr int PARTS = 4;
  static constexpr int SLOTS = PARTS + 1;  // slot 0: the main model
  static constexpr int BLUR_VERTICES = 5;
  static constexpr int EMITTERS = 4;
  static constexpr int EMITTER_NAME_MAX = 256;
  static constexpr int BLUR_TEXTURE_MAX = 32;
  static constexpr int DETAIL_FILE_MAX = 31;
  static constexpr int DETAIL_NATION_MAX = 63;
  enum PartKind : uint8_t {
    PART_ANIMATION,
    PART_MODEL,
    PART_MODEL_ANIMATION,
    PART_ADDED_MODEL,
    PART_SECOND_MODEL
  };

  int16_t id = 0;
  int16_t class_code = 0;                // its ITEMCLAS row
  int16_t type_code = 0;                 // its ITEMTYPE row
  uint8_t skip_intersect_with_item = 0;  // "SkipIntersectWithItem": projectiles pass it

  int16_t main_model = 0;    // model table record of (model folder, main model file)
  int16_t second_model = 0;  // model table record of ("MODEL\", second model file), 0 none
  int16_t attach_bone = 0;
  int32_t ref_count = 0;  // references to the whole type
  const char* name = "";
  const char* display_name = "";
  const char* message_name = "";
  const char* description = "";
  const char* model_folder = "";       // "ITEM\" and the name's folder part
  const char* main_model_file = "";    // header line 5
  const char* second_model_file = "";  // "MODEL\" model, "" for none
  const char* attach_bone_name = "";
  int32_t structure_kind = 0;  // 1 TOWER, 2 WALL, 3 GATE, 4 WOODGATE, 5 WOODDOOR, 6 TRUNK
  int16_t width = 0, height = 0, third_size = 0, default_count = 0, stack_max = 0;
  int32_t price = 0, reach = 0, min_level = 0, max_level = 0, not_blocking = 0;
  int32_t class6_value = 0, class6_colour = 0;
  int32_t main_effect = 0, main_effect_base = 0, main_effect_step = 0;
  int32_t defense = 0, duration = 0, hit_points = 0, part_count = 0;
  uint8_t needs_key = 0;
  int32_t part_values[PARTS] = {};
  const char* part_models[PARTS] = {};      // model file names, null for none
  const char* part_animations[PARTS] = {};  // animation names, null for none
  uint8_t part_kinds[PARTS] = {};
  int32_t part_refs[SLOTS] = {};
  int32_t part_animation_ids[SLOTS] = {};
  int16_t blur_vertex_count = 0;
  char blur_texture[BLUR_TEXTURE_MAX + 1] = {};
  float blur_vertices[BLUR_VERTICES][3] = {};
  const char* emitter_scripts[EMITTERS] = {};  // null for none
  float emitter_offsets[EMITTERS][3] = {};
  float emitter_angles[EMITTERS] = {};
  int32_t emitter_ids[EMITTERS] = {};
  uint8_t emitter_attach[EMITTERS] = {};
  uint8_t has_light = 0, light_kind = 0;
  const char* light_mode_name = "";
  uint8_t light_colour[4] = {};
  float light_offset[3] = {}, light_angles[2] = {}, light_values[4] = {};
  uint8_t has_glow = 0;
  int32_t glow_size = 0;
  float glow_offset[3] = {};
  int16_t collision = 0;
  uint8_t pickable = 0;
  int16_t bounding_box = 0;
  float box_values[6] = {};
  uint8_t can_be_transparent = 0, modifies_camera = 0, enlarges_scene_sector = 0, has_anti_portal = 0,
          has_path = 0;
  int16_t anti_portal_percentage = 0;
  uint8_t item_usage = 0;  // 0 BOTH, 1 AI, 2 MAIN
  uint8_t shows_armoury = 0;
  int32_t collision_shape = 0;  // 0 None, 1 Sphere, 2 Box3d, 3 Cylinder
  float sphere_values[4] = {}, box_shape_values[6] = {}, cylinder_values[5] = {};
  const char* terrain_sound_name = "";
  int32_t terrain_sound_value = 0;
  const char* sound_names[3] = {"", "", ""};
  int32_t use_value = 0;
  int32_t required_level = 0;
  std::vector<ItemRequirement> requirements;
  std::vector<ItemEffect> additional_effects;
  const char* usable_unit_name = "";  // as read
  int16_t usable_unit = 0;            // its unit type, resolved by `ItemRes::update`
  int16_t combine_item = 0, result_item = 0;
  uint8_t unique = 0, can_drop = 1, can_sell = 1, opens_on_interaction = 0;
  char detail_file[DETAIL_FILE_MAX + 1] = {};
  char detail_nation[DETAIL_NATION_MAX + 1] = {};

  // (level - minimum level) x step + base of the main effect, saturated to 32 bits.
  int32_t value_at_level(int32_t level) const;
  // The main effect's value, else the first additional effect's with that code; false for none.
  bool effect_value(int32_t effect_code, int32_t level, int32_t& out) const;
  bool meets_requirements(int32_t level, const ItemUserValues& unit) const;
  bool has_world_object() const;
  bool is_gate_or_wall() const { return class_code == 1 || class_code == 4; }
  // The model file of a reference slot: the part's model, or the main model for slot 0 and parts
  // without one.
  const char* model_file(int slot) const;
  // The model table record of a reference slot's model, registered when new.
  int32_t model_id(int slot) const;
  // References per slot (0 .. part count) and to the whole type; answer the slot's new count. The
  // first reference of a slot loads its model (and the type's first its second model), the last
  // frees it.
  int32_t add_ref(int slot);
  int32_t release(int slot);
};

// Effect code of an effect name (1 .. 24), case ignored; 0 for any other word.
int32_t item_effect_code(const char* name);
const char* item_effect_name(int32_t code);

class ItemRes {
 public:
  ItemRes() = default;
  ~ItemRes() { deinit(); }
  ItemRes(const ItemRes&) = delete;
  ItemRes& operator=(const ItemRes&) = delete;

  struct ClassEntry {
    int16_t id = 0;
    char code[9] = {};
    char name[33] = {};
  };
  struct TypeEntry {
    int16_t class_id = 0;
    int16_t id = 0;
    char name[33] = {};
  };

  // Loads the class and type tables of the open game set (a missing one is fatal), the pack and the
  // profiles.
  void init();
  // The second pass: resolves "UsableUnit" with the unit types (0 for an unknown name), and
  // "CombineItem" and "ResultItem" of the pack's profiles again.
  void update(const std::function<int32_t(const char*)>& find_unit_type = {});
  void deinit();

  // Appends a type; answers its id.
  int16_t add(const ItemInfo& info);
  // Parses one profile text into a new record (`source` names it in warnings); answers its id.
  int16_t add_profile(const uint8_t* text, uint32_t size, const char* source);
  // Loads every "*.pro" below a data folder ("ITEM\"), each folder sorted by name, case ignored,
  // its own files before its subfolders.
  void load_folder(const std::string& folder);
  // Sorts the name index; `find` halves it from then on.
  void build_index();
  // Fills one record from one profile; `source` names the profile in warnings.
  void parse_profile(FileTxt& text, ItemInfo& info, const char* source);

  // The type, or null outside 1..count.
  const ItemInfo* operator[](int32_t id) const {
    return id >= 1 && id <= count() ? &records_[size_t(id - 1)] : nullptr;
  }
  ItemInfo* get(int32_t id) { return id >= 1 && id <= count() ? &records_[size_t(id - 1)] : nullptr; }
  int32_t count() const { return int32_t(records_.size()); }
  // 1-based id of a name, case ignored; 0 when unknown.
  int16_t find(const char* name) const;
  int16_t find_class(const char* code) const;
  int16_t find_type(const char* name) const;
  bool indexed() const { return index_built_; }
  // Copies a text into the table's pool (texts live until deinit).
  const char* keep_text(const char* text, size_t n);

  std::vector<ClassEntry> classes;
  std::vector<TypeEntry> types;
  uint8_t loaded = 0;

 private:
  void read_tables();

  std::vector<ItemInfo> records_;
  std::vector<int16_t> index_;
  bool index_built_ = false;
  StringPool pool_;
};

extern ItemRes item_res;

// What the item lists read of `item_res`: a type by name and its lowest level.
ItemLookup item_res_lookup();
