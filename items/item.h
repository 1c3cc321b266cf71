// An item of the world (`item_array`): an instance of one item type with the actor that shows the
// type's model (or one of its parts), its particle effects, scene light and glow, and a collision
// body. A map item links itself into the world scene and sector of its position and owns a model
// only while that scene is loaded; hand items and projectiles' items are shown by their users.
// The item classes derive from it and replace some of its virtual operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "items/world_item_stack.h"
#include "world/world_scene.h"

class Actor;
class ExplosiveKeg;
class SaveReader;
class SaveWriter;
class Scene;
class SceneSector;
class World;

class Item {
 public:
  static constexpr int NAME_SIZE = 66;
  static constexpr uint32_t RECORD_SIZE = 190;  // the saved block
  static constexpr uint32_t TRIGGER_INTERACT = 0x200;
  static constexpr float WALL_COLLISION_VALUE = 10000000.0f, COLLISION_VALUE = 60.0f;
  static constexpr int32_t WALL_COLLISION_KIND = 20, COLLISION_KIND = 0;
  static constexpr int16_t CLASS_GATE = 1, CLASS_WALL = 4;

  Item() = default;
  virtual ~Item();
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  // The virtual operations, in their slot order.
  virtual void deinit();
  virtual void init(int16_t type);
  virtual void process() {}
  virtual void create_model();
  virtual void release_model();
  virtual void set_part(int32_t new_part);
  virtual void enter_world();
  virtual void leave_world();
  virtual void show();
  virtual void hide();
  virtual void on_enter_world() {}
  virtual void on_leave_world() {}
  virtual void on_show() {}
  virtual void on_hide() {}
  virtual void before_part_change(int32_t) {}
  virtual void after_part_change(int32_t) {}
  // Whether the item has finished and the update list must delete it.
  virtual bool is_removable() { return false; }
  // The reaction to a trigger that reached the item; answers 1.
  virtual int on_trigger(int trigger_recno);
  virtual Item* as_gate() { return nullptr; }
  // A gate's state (0 closed, 1 open, 2 closing, 3 opening); -1 for an item that is no gate.
  virtual int8_t gate_state() const { return -1; }
  // The hit points of a gate's or a wall's (or tower's) part; 0 for other items.
  virtual int32_t structure_hit_points() const { return 0; }
  virtual Item* as_box() { return nullptr; }
  virtual ExplosiveKeg* as_keg() { return nullptr; }
  virtual Item* as_wall() { return nullptr; }
  virtual Item* as_other() { return nullptr; }
  virtual Item* as_switch() { return nullptr; }
  virtual Item* as_path_item() { return nullptr; }
  virtual Item* as_barricade() { return nullptr; }
  virtual Item* as_blast_obstacle() { return nullptr; }
  // The block, the type's name, the stack, the world's number, then the class's own block.
  virtual int save(SaveWriter& w) const;
  // Answers 0 when the file fails or the saved type no longer exists (warned, naming it).
  virtual int load(SaveReader& r);
  virtual void after_load();
  virtual void setup_shape();
  // For the classes' save and load: the item's block, then the class's block that `write` fills.
  int save_with_block(SaveWriter& w, const std::function<void(std::vector<uint8_t>&)>& write) const;
  // The item's block, then the class's `size` bytes handed to `read`; a block `read` refuses fails
  // the section, naming the item by `what` ("gate", "wall" ...) and its number.
  int load_with_block(SaveReader& r, size_t size, const char* what,
                      const std::function<bool(const uint8_t*)>& read);

  // Placement.
  void set_world(World* to);
  void get_position(D3DVECTOR& out) const { out = position; }
  void set_position(float x, float y, float z);
  float get_heading() const { return heading; }
  float get_pitch() const { return pitch; }
  float get_roll() const { return roll; }
  void set_heading(float h);
  void set_pitch(float p);
  void set_roll(float r);
  float get_scale() const { return scale; }
  void set_scale(float s);
  // Re-links the item after its position changed: into the scene and sector there, entering the
  // world when that scene is loaded and leaving it when not.
  void relocate();
  // Gives the item its stack (owned from now on).
  void set_stack(std::unique_ptr<SectorEntry> s);
  SectorEntry* get_stack() const { return stack.get(); }

  // Effects and sounds. The script is a particle script's file name; the base is the item's
  // position unless `at` is given.
  void add_effect(const char* script, const float offset[3], float angle, uint32_t delay_ms,
                  uint32_t duration_ms, uint8_t attach, const D3DVECTOR* at = nullptr);
  // The particle script file of an emitter the type names: the name followed by ".TXT".
  static std::string emitter_file(const char* script);
  // "<type after its last backslash>_<action>"; 1 when the sound exists and was played.
  int play_sound(const char* action);
  // Milliseconds until the actor's current action ends; 0 without one or when it has ended.
  float action_time_left() const;
  // Plays the animation once on the actor at the game clock.
  void play_once(const char* animation);

  // The hit and use tests.
  bool footprint_contains(float x, float y, float z, int margin) const;
  // Both ends in the item's own frame.
  bool segment_crosses_footprint(float sx, float sy, float ex, float ey) const;
  bool in_attack_reach(int32_t unit, bool sweep) const;
  bool can_be_used_by(int32_t unit) const;
  // Degrees in (-180, 180] from the item's facing to the point.
  float angle_to(const D3DVECTOR& point) const;

  // What units' hand items use: the model without world linking, and its visibility.
  void prepare() { show(); }
  void set_visible(bool on);
  // Takes the item out of its scene list and frees its model.
  void release_actor();

  // Deletes the emitters and the actor and gives back the part's model.
  void drop_model();
  // The scene light and the glow.
  void create_light();
  void release_light();
  void create_glow();
  void release_glow();

  int16_t recno = 0;
  int16_t update_number = 0;  // in modify_item_array, 0 none
  int16_t nation = 0;
  int16_t item_type = 0;  // item type id in item_res
  char name[NAME_SIZE] = {};
  int16_t class_code = 0;  // copied from the type
  int16_t type_code = 0;
  int32_t part = 0;
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float heading = 0.0f, pitch = 0.0f, roll = 0.0f;
  float scale = 0.0f;
  int32_t damage = 0, defense = 0, duration = 0;
  uint32_t trigger_mask = 0;
  uint8_t active = 0;
  uint8_t nesting = 0;
  Actor* actor = nullptr;
  int16_t light_number = 0;
  int16_t glow_number = 0;
  int16_t emitter_effects[2] = {};
  int16_t added_effects[2] = {};
  std::unique_ptr<SectorEntry> stack;
  World* world = nullptr;
  SceneListLinks scene_links;  // the world scene whose item list holds it
  SceneSector* scene_sector = nullptr;
  int32_t hand_bone = 0;  // the bone name id it hangs on in a unit's hand, 0 none

 protected:
  // The block of the item's own fields.
  void write_block(std::vector<uint8_t>& out) const;
  void read_block(const uint8_t* in);
  // The world scene of the item's list is loaded and may show it.
  bool scene_is_active() const;
  // Builds the actor of the current part (steps 2 to 5 of the model's creation).
  Actor* build_actor(bool first);
  void place_effects_in(SceneSector* s);
  void detach_effects();

 private:
  Scene* light_scene_ = nullptr;  // the engine scene that holds the item's light
};
