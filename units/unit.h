// One unit of a scenario: soldier, hero, horse, siege engine, cart or animal. Its first 1074 bytes
// in saved games and profiles are its saved image (game/unit_image.h), written and read field by
// field; the record itself holds what the running game needs besides (the owned sub-objects, the
// world and actor it is in, the two waypoint lists). Other code refers to a unit by its record
// number and looks it up in `unit_array` each time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "engine3d/math3d.h"
#include "physics/waypoint_list.h"
#include "units/unit_status_bar.h"
#include "units/unit_task.h"
#include "units/upgrade_res.h"
#include "world/world_scene.h"

class Actor;
class ActorDef;
class CollisionObject;
class Frame;
class InventoryGrid;
class Item;
class Nation;
class SaveReader;
class ScriptBlock;
class SceneSector;
class StoredUnit;
struct StoredUnitTables;
class SectorEntry;
class WeaponTrail;
class WorldScene;
struct AnimGroup;
struct AnimScrRecord;
struct ModelRecord;
class SaveWriter;
class Troop;
class UnitActionQueue;
class UnitEquipment;
class World;
struct UnitType;

// An entry of a unit's event list.
struct UnitEvent {
  int32_t kind = 0;  // 1 was hit, 2 was thrown
  int16_t value_a = 0;
  int16_t value_b = 0;
};

class Unit {
 public:
  static constexpr int NAME_SIZE = 66;
  static constexpr int EXTRA_TEXT_SIZE = 65;
  static constexpr int ABILITY_COUNT = 11;
  static constexpr int EVENT_COUNT = 10;
  static constexpr int LETTER_COUNT = 6;

  // Which of the owned sub-objects (and the world) an image says follow it in the saved form.
  struct ImageLinks {
    bool troop = false;
    bool upgrades = false;
    bool equipment = false;
    bool action_queue = false;
    bool world = false;
  };

  Unit();
  ~Unit();
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  // ---- the saved image ------------------------------------------------------------------------
  // The 1074 bytes of the image appended to `out`.
  void write_image(std::vector<uint8_t>& out) const;
  // The image as one record.
  int write_image(SaveWriter& w) const;
  // Sets every field the image holds from its 1074 bytes and answers which sub-objects follow; the
  // owned sub-objects themselves are left as they are. An image of another size, or whose event or
  // letter counts lie outside their lists, is refused (false, with the reason in `error` when given)
  // and leaves the unit unchanged.
  bool read_image(std::span<const uint8_t> image, ImageLinks* links = nullptr, std::string* error = nullptr);
  // The image as one record; a refused image fails the reader with the reason.
  int read_image(SaveReader& r, ImageLinks* links = nullptr);
  // The world in the saved form, after the image's other parts: its record number (raw u16) when
  // the unit has a world, nothing otherwise.
  int write_world(SaveWriter& w) const;
  // Reads the record number when the image said a world follows and takes that world; a number
  // naming no world of `world_array` fails the reader. Without one the unit has no world.
  int read_world(SaveReader& r, bool present);

  // ---- the profile form -----------------------------------------------------------------------
  // What a player profile carries of a hero to the next scenario: the names, rank and value, the
  // level, experience, points and attributes, the abilities, the learned upgrades and the carried
  // items. Storing writes the whole image, the upgrade entries and the equipment.
  void store_profile_state(StoredUnit& to) const;
  // Takes those values from a stored hero into a unit made from its type; answers false (the unit
  // unchanged) when the stored form is damaged.
  bool take_profile_state(const StoredUnit& from);

  // ---- the unit record of saved games (units/unit_save.cpp) -----------------------------------
  // What the record's reader checks its numbers against: the unit types, nations and crew places.
  static StoredUnitTables record_tables();
  // The whole unit as saved games keep it: the profile form's parts and the troop, the action
  // queue, the crew arrays, the waypoint lists and the world's number.
  void store_record(StoredUnit& to) const;
  // Takes a record into a new unit; answers false (the unit unchanged, the reason in `why`) for a
  // record that does not hold together or names a world the game does not hold. What only the
  // running game holds starts afresh (the update tier, the scene and display links, the hand items,
  // made anew when the unit is shown). The unit enters its world with link_world.
  bool take_record(const StoredUnit& from, std::string* why);
  // Enters the world the record named, at the saved position.
  void link_world();
  // The record, written and read (take_record, then link_world) in one step.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);
  // Forgets the nation, the leader, the troop and the world to be entered, so that deleting the unit
  // changes no nation's lists and no other unit (for units a loaded game replaces).
  void forget_links();
  // Joins the troop of the leader (record number; 0 leaves the current one) after disbanding its
  // own; refused when that troop is full or the nations differ.
  void join_leader(int16_t leader);

  // ---- accessors ------------------------------------------------------------------------------
  void get_position(D3DVECTOR& out) const { out = position; }
  // With an actor the collision world moves the body (the unit keeps the actor's position); without
  // one the position is stored and the unit's scene is tracked.
  void set_position(float x, float y, float z);
  // The body moved: the unit takes its position and follows it through the scenes.
  void body_moved(const D3DVECTOR& at);
  float get_facing() const { return facing; }
  // Without an actor stores the facing. With one the collision world turns the body (first the
  // horse's, when the unit rides one that has an actor and is not mounting or dismounting); the
  // facing is stored only when every turn succeeded. Answers whether it was.
  bool set_facing(float radians);
  void set_move_angle(float degrees) { move_angle = degrees; }
  float get_move_angle() const { return move_angle; }
  const char* get_name() const { return name.c_str(); }

  int32_t attached_to() const { return rider_recno; }
  int32_t cart() const { return cart_recno; }
  int32_t get_horse() const { return horse_recno; }
  int32_t get_attached_item() const { return ladder_item; }
  uint8_t is_prisoner() const { return prisoner; }
  bool is_troop_leader() const { return troop != nullptr; }
  // No life left: a negative count (a damaged file, a script) counts as none.
  bool is_dead() const { return hit_point < 1 && extra_lives <= 0; }
  // The unit itself when it leads a troop, else the live unit it keeps as its leader, else null.
  Unit* get_leader();

  // The base values plus the equipment's bonuses (the base alone without equipment).
  int32_t max_hit_point() const;
  int32_t max_energy_point() const;
  int32_t strength() const;
  int32_t dexterity() const;
  int32_t leadership() const;

  // The unit as item requirements see it: its points and its stats with the equipment's bonuses.
  class ItemValues final : public ItemUserValues {
   public:
    explicit ItemValues(const Unit& unit) : unit_(unit) {}
    int32_t hit_points() const override;
    int32_t max_hit_points() const override;
    int32_t energy_points() const override;
    int32_t max_energy_points() const override;
    int32_t stat(int32_t effect_code) const override;
    int32_t troop_morale() const override;

   private:
    const Unit& unit_;
  };
  const ItemUserValues& item_values() const { return item_values_; }

  // Clamped to 0..max_hit_point. At 0 with a life left, a life is used: the unit is refilled and
  // its critical mark with it.
  void set_hit_point(int32_t value);
  void set_energy_point(int32_t value);  // clamped to 0..max_energy_point
  void set_strength_base(int16_t value) { strength_base = value; }
  void set_dexterity_base(int16_t value) { dexterity_base = value; }
  void set_defense_base(int16_t value) { defense_base = value; }
  void set_leadership_base(int16_t value) { leadership_base = value; }
  // Clamped to 0..100. A unit of a team whose leader has equipment never loses morale this way: its
  // own equipment's items keep it, or raise it to their morale base.
  void set_morale(int32_t value);
  // Clamped to 0..100. At 0 a rider is thrown off the horse and a unit on foot knocked down.
  void set_balance(int32_t value);

  // ---- life cycle -----------------------------------------------------------------------------
  // Every value that comes from the unit type; the equipment and the crew tables are made anew.
  void init_from_type(int16_t type);
  // Builds the body, the selection circle and the hand items when missing and starts (or resumes)
  // the animation.
  void create_actor();
  // A body of the model (none: an empty one) placed and headed for `owner`, with a copy of each of
  // the model's loaded morphs.
  static Actor* new_body(const ModelRecord* record, const D3DVECTOR& at, float heading, Unit* owner);
  // Into the scene and out of it; each does nothing when the unit is already there (or not).
  void show_in_scene();
  void hide_from_scene();
  // Deletes the hand items and the actors; gives back every model reference the body took.
  void release_scene_objects();
  // Releases everything the unit owns and leaves its lists; a second call does nothing more.
  void deinit();
  // Both sides of a mount and of a cart let go of the unit (before it is removed).
  void release_mount_links();
  // Leaves the current scene's unit list when the world changes; the next update_sector finds the
  // new scene. The same world changes nothing.
  void set_world(World* to);
  // Follows the position through scenes and sectors, showing and hiding the unit as its scene is
  // loaded or not, and carries a crew along.
  void update_sector();
  // The processing phase 0 to 3 (pick-up and player work, action update and movement, troop and
  // queue, AI). Answers 0 without doing anything for a unit of another world than the current one,
  // else 1.
  int32_t process(int32_t phase);
  // Stops what the unit does (a cut scene holds units still).
  void stop();
  // The update tier, 1 (nearest) to 4, from the player's controlled unit or the command mode's
  // camera target.
  int32_t compute_update_tier() const;

  // ---- per-frame work of the phases ------------------------------------------------------------
  // Phase 0 for the hero the player controls: unit mode, critical offer, ground and wading effects.
  void update_player_unit();
  // Phase 0: a hero collects the items lying near it.
  void pickup_items();
  // A hero of the player's nation, active and near enough to the camera, that collects items.
  bool can_pick_up() const;
  // Takes a stack lying in reach by its kind; answers whether it was taken (the caller then shows
  // the effect, plays the sound and deletes the item).
  bool take_stack(SectorEntry& stack);
  // An item is in reach when its horizontal distance is at most the sum of both radii and its
  // height differs by at most the unit's half height.
  static bool in_pickup_reach(const D3DVECTOR& unit_at, float unit_radius, float unit_half_height,
                              const D3DVECTOR& item_at, float item_radius);
  // Heals by the item type's value up to the maximum; refused for a dead unit unless `allow_dead`
  // and for a unit at full points unless `even_if_full`. Answers 1 when used. A troop leader gives
  // each living member half the value; another unit passes what it could not take to the weakest
  // wounded members of its leader's troop.
  int use_hit_point_potion(int16_t item_type, bool allow_dead, bool even_if_full);
  // Phase 1: the effect actor goes once its action has played.
  void update_effect_actor();
  // Phase 3: the AI's think, at its interval or at once for pending events.
  void ai_tick();
  // Clears the task once its expiry has passed.
  void expire_task();
  // Whether the unit follows its path this frame with `turning` from its turn step: a computer unit
  // turns on the spot, the player's hero moves while it turns unless a cut scene runs.
  static bool steps_this_frame(int32_t turning, bool player_driven, bool cut_scene);
  // Base defence plus the equipment's bonus.
  int32_t defense() const;
  // The nearest unit passing the filter within range; 0 none.
  int32_t find_target(const char* filter, int32_t range, bool from_leader, int32_t place, int32_t max_bearing,
                      int32_t max_elevation);
  // The interaction searches over the units of the searcher's scene: the nearest one in front (bearing
  // -90..90) within range, alive, neither the searcher nor the player's unit; 0 none.
  // To talk to (can_interact and the type's TRIGGER_INTERACT).
  int32_t find_interact_unit(int32_t range);
  // For hire: hostile to the player's unit, can_bribe 1, at most 100 higher or lower.
  int32_t find_mercenary_ahead(int32_t range);
  // A tied prisoner not hostile to the player's unit.
  int32_t find_prisoner_ahead(int32_t range);
  // A soldier of the searcher's nation and another team that its troop has room for.
  int32_t find_recruitable_unit(int32_t range);
  // The terrain's height grids stand above the line from 50 above the unit to the target: 1, else 0
  // (1 when the target is gone).
  int32_t line_of_fire_blocked(int32_t target);
  // The recruiting and workshop facility the unit stands in; 0 while no facility exists.
  int32_t find_recruit_facility();
  int32_t find_workshop_facility();
  // The thrown item flying at the unit; 0 while no thrown item exists.
  int32_t find_incoming_projectile(const char* filter, int32_t range);
  // The item of the filter ("T" the kept one; "E", "EG", "EGC", "EGO", "EC", "EW", "EK" hostile
  // gates, walls and kegs; "F", "FG", "FW" allied ones; else any) within range of the unit (of its
  // leader with `from_leader`). An "E" search keeps its current item on most calls and remembers
  // its result in `search_item`.
  int32_t search_for_item(const char* filter, int32_t range, bool from_leader);
  // ---- prisoners ------------------------------------------------------------------------------
  // Made a prisoner of `state`: stopped, idling (IDLE_T when shown and tied, else IDLE), hands
  // emptied (the items stay in the equipment). A prisoner already in IDLE_T is left as it is.
  void set_prisoner(int32_t state, int16_t tied);
  // A prisoner takes its equipment's hand items back and is free; others are left as they are.
  void free_prisoner();
  // ---- mercenaries ----------------------------------------------------------------------------
  // The price of hiring this unit now: its hit points times BRI_COMM (below CAPTAIN) or BRI_CAPT
  // times the level factor, x1.6 for the ex-archers. 64-bit: it may lie beyond any gold.
  int64_t hire_price() const;
  // Run on a mercenary for hire: the player pays, and it changes to the hirer's side (joining the
  // hirer while there is room). False when it is not for hire, the gold is short or it is no enemy.
  bool hire_mercenary(int32_t hirer);
  // Leaves its place in the crew tables of the siege engine it mans (the unit's own fields stay).
  void leave_engine_crew() const;
  // ---- mounts (their own work fills these in) and troops ----------------------------------------
  // Mount kinds HORSE (2) and ELEPHANT (3) by the second and fourth ability; never for the dead.
  bool can_ride_kind(int16_t kind) const;
  // The first rideable unit of the kind from the top record down within 70 (horse) or 150
  // (elephant); 0 none or for another kind.
  int32_t find_mount_near(int16_t kind) const;
  // Mounts (m) or dismounts (0): 0 refused, 1 done, 2 no such mount (or on foot for 0).
  int32_t set_mount(int32_t mount);
  // The carrier takes (or with 0 releases) its rider; false refused.
  bool attach_unit(int32_t rider);
  // The rider and its walking mount come to a stop together.
  void sync_with_mount();
  // The player's riding keys: on ahead (faster after a second), one step ahead or back.
  void ride_forward();
  void ride_step(bool forward);
  // Boards the cart (c) or gets off (0): 0 refused, 1 done, 2 no such cart.
  int32_t ride_cart(int32_t cart);
  bool attach_cart_rider(int32_t rider);
  // Phase 1: rider and mount (or cart) kept together, the fall, the thrown-off horse's see-through.
  void update_mount();
  void update_cart_ride();
  // A leader with room takes in the free soldiers (team 9999) of its nation within 300.
  void gather_troop();
  // Every member leaves and is marked released; the troop goes.
  void disband_troop();
  // The troop size limit from the leadership and the equipment's troop-size bonus: 9 to 20, never
  // below the members the troop holds.
  int32_t max_troop_size() const;
  // Where a member should stand: the base point (or the troop's origin) plus its slot; the own
  // position for a leader or a unit without a live leader.
  void formation_target(D3DVECTOR& out, const D3DVECTOR* base = nullptr) const;
  // ---- tasks ----------------------------------------------------------------------------------
  // A prisoner takes none; else when there is no task, the new one ranks higher, or the current
  // one has expired.
  bool accepts_task(const UnitTask& t) const;
  // Posts the troop news of attacks, reinforcements and flight, then replaces the task.
  bool set_task(const UnitTask& t);
  // Clears both tasks; a pusher of a siege weapon leaves its crew position.
  void clear_task();

  // ---- bodies and variants --------------------------------------------------------------------
  void switch_model(int which);
  void set_model_option(int option, bool on);
  void create_alt_actor(int option);
  void destroy_alt_actor(int option);
  void set_model_variant(int32_t variant);
  void show_selection_circle(bool show);
  void enable_body(bool on);
  // The actor's bounding volume, which the collision tests and shots meet: off (a point), or the
  // shape the unit type declares. Nothing without an actor.
  void enable_bounding_volume(bool on);
  // The type's sphere, box or cylinder on the actor; a type that declares none gives the model's
  // sphere (a point without a model). An unknown shape code leaves the actor's shape alone.
  static void give_type_shape(Actor& actor, const UnitType& type);
  // A sphere (centre relative to the actor, radius) that replaces the type's shape on the actor,
  // now and whenever the actor is made again.
  void set_sphere_shape(const D3DVECTOR& centre, float radius);
  // Set by set_sphere_shape: centre x, y, z and radius (radius 0: the type's shape).
  float own_sphere[4] = {};
  int32_t floor_polygon() const;
  void update_aim_direction();
  int block_footprint(bool blocked);

  // ---- hand items and wandering ---------------------------------------------------------------
  // Puts the item into the right hand (left false) or the left one on `bone` (a bone name id: 2 the
  // right hand, 3 the left; 0 none). The hand's former item is handed back through `old` when
  // given, else deleted. Answers the new item, null for none.
  Item* set_hand_item(int16_t item, int32_t bone, bool left, int16_t* old);
  // The frame of the bone (a bone name id) in the body's plane; the plane's first frame when the
  // model has no skeleton, null without a body.
  Frame* bone_frame(int32_t bone) const;
  // A weapon of that type made for hand 0 (right) or 1 (left) of the weapon set; type 0 deletes the
  // hand's item. A crew member or a unit on a ladder keeps what it holds.
  void take_hand_weapon(int32_t hand, int16_t type);
  // Shows the item's model on hand bone 2 (hand 0) or 3 (hand 1); another hand only moves the item
  // into the unit's world and scene.
  void attach_item_model(int16_t item, int8_t hand);
  void idle_wander();
  // From the path's destination, a further leg toward the wander heading found over the scene's
  // walk area and appended to the walk (nothing without a path, scene or walk area).
  void add_wander_leg();
  // The clearance the wander leg keeps, with the search's tolerance: siege engines other than rams
  // keep three times their body's size.
  float wander_clearance(float* tolerance) const;
  bool can_wander(float x, float y, float z) const;
  void reset_path();
  void set_wander_heading(int32_t collision_handle);
  void set_track(const char* track_name);

  // ---- bearings, rank and allegiance ----------------------------------------------------------
  float bearing_to_point(const D3DVECTOR& point) const;
  float bearing_to_unit(int32_t unit) const;
  float bearing_to_item(int32_t item) const;
  float elevation_to_point(const D3DVECTOR& point) const;
  float elevation_to_unit(int32_t unit) const;
  Nation* get_nation() const;
  void set_nation(int16_t nation);
  bool is_hostile_to(int16_t unit) const;
  bool is_hostile_to_nation(int16_t nation) const;
  bool is_allied_with(int16_t unit) const;
  bool is_allied_with_nation(int16_t nation) const;
  // A rank outside 0..5 is refused with a warning.
  void set_rank(int32_t rank);
  float strength_value() const;
  float troop_strength() const;
  // Leaves the troop of the leader it follows and its team.
  void leave_leader();
  // Becomes a troop leader.
  void make_leader();

  // ---- derived attributes ---------------------------------------------------------------------
  int32_t change_attribute(uint32_t type, bool lower, int32_t entry);
  // Learns (once more) every upgrade the type's upgrade list gives at that level.
  void learn_level_upgrades(int32_t level);
  void set_max_hit_point_base(int32_t value);
  void set_max_energy_point_base(int32_t value);
  bool has_combo(const char* code) const;
  bool has_upgrade_type(int32_t type) const;
  int32_t upgrade_value(int32_t type, const char* name) const;
  int32_t energy_attack_level() const;
  bool crew_complete(uint8_t role_mask) const;
  void set_invincible(int32_t on);
  int32_t troop_morale() const;
  bool is_attack_action() const;
  int16_t base_accuracy() const;
  int16_t current_accuracy() const;
  int16_t block_chance() const;
  int16_t random_aim_error() const;
  void reset_combo();

  // ---- actions ---------------------------------------------------------------------------------
  // Takes, rewrites or refuses a new action; a taken action with an animation record is marked new
  // for the next per-action update, which starts its animation. `letter` is the attack input
  // ('A'..'E') of ATTACK, H_ATTACK and JATTACKB, else 0; `flag` is passed on.
  void set_action(int16_t code, uint8_t letter, int32_t flag);
  // Whether the group offers the special move (IDLE_T, ENGATK, DOWNATK, RUSH) at all now.
  bool can_set_action(int16_t code) const;
  bool can_take_command() const;
  // The record (1-based) of the unit's animation group for its current action; 0 when none. Takes
  // the record's gravity level and combo times, and empties a mismatching idle code.
  int32_t find_anim_entry();
  // Ms left of the current animation (0 once a one-shot has ended; a loop never reaches 0), the
  // current record's length and the length of a record's action.
  float animation_time_left() const;
  float animation_length() const;
  float entry_animation_length(int32_t record) const;
  bool is_idle() const;
  bool is_knocked_down() const;
  bool is_strafing() const;
  // Back to the fitting idle action (horse, cart, ladder, jump, battle mode, tied prisoner).
  void stop(uint8_t letter, int16_t flag);
  // A random knock-down among the group's KNOCKDN records; doubles the accuracy spread.
  void play_knockdown();
  void set_jump_flag(int16_t value) { jump_flag = value; }
  // The actor of an event script's attached model at `at`, in the unit's sector; an effect's model
  // (not the water mark's) draws every material with added light. Null without a loaded model.
  Actor* make_attached_model(const AnimScrRecord& script, const D3DVECTOR& at, bool effect);
  // The body's velocity (a vertical part records the jump start) and acceleration.
  void set_body_velocity(float x, float y, float z);
  void set_body_acceleration(float x, float y, float z);
  // Puts a record onto the actor and the hand items; blend -1 takes the action's default.
  void start_animation(int32_t record, uint32_t start_time, int32_t blend);
  // Starts, runs and ends the current action's animation once a frame.
  void update_action();
  // ---- called by the actions, built with their own subsystems ---------------------------------
  // Mount and carrier variants of a requested code; the cart rider following its cart.
  int16_t adjust_requested_action(int16_t code);
  void sync_cart_action(int16_t code);
  // A horse picks one of its idles.
  void pick_idle_variant();
  // ---- ladders ---------------------------------------------------------------------------------
  // The first ladder (from the update list's top down) whose foot (at_foot 1) or top (at_foot 0) is
  // within 100; 0 none (at_foot -1).
  int32_t find_interact_item_near(int16_t& at_foot) const;
  // An interactive item within range: a ladder within 90 of its foot, before it and facing it, or
  // of its top, behind it and facing away, answered at once; else the nearest other one (height
  // within range / 3); another nation's only when it is a ladder. 0 none.
  int32_t find_interact_item(int32_t range) const;
  // Gets on the ladder (take: at the foot for an end other than 0, at the top for 0) or off it (at
  // the foot 2, at the top 1, else at the foot's height); 1 done. A ladder that has gone lets the
  // unit get off where it stands.
  int32_t place_at_item(int32_t item, int32_t take, int32_t end);
  // Puts the unit onto the ladder: body off, turned to it, the hero's place, hands emptied.
  void take_ladder(int32_t item, int16_t at_foot);
  // The next climbing action from C_IDLE_A or C_IDLE_B (the last one up near the top, the step off
  // at the foot's height).
  void climb_up_step();
  void climb_down_step();
  // A saved ladder link that names no ladder is dropped with a warning naming the unit.
  void check_ladder_link();
  // ---- action sounds, held actions and the hold order -----------------------------------------
  // The surface word under the unit: "WATER" (only when `water` is asked and the unit stands below
  // a water surface), "WET" in the rain, else "GRASS", "SNOW" or "GROUND" by the ground material; an
  // item surface (a plane walk-area polygon under the body, the mount's when riding) counts as
  // ground.
  const char* surface_word(bool water) const;
  // Adds the play-sound triggers of the record's two sounds. A "TS_" sound takes the surface word
  // onto its name; one with delay -1 is the hero's footstep loop, kept apart by its repeat stamps.
  // `held`: the record belongs to the held action.
  void play_surface_effect(int32_t record, bool held);
  // Stops the record's footstep loops and clears their stamps.
  void stop_surface_sound(int32_t record, bool held);
  // The hero's light change of the held action and its sounds; the main action is left as it is.
  void set_simple_action(int16_t code);
  // Whether the held action is one of the standing ones.
  bool is_standing_action() const;
  // Clears the climb's exit time once more than CLB_IDLE ms have passed since it.
  void expire_action_start();
  // The hold order: puts the task aside under the hold marker, or gives it back when held; an
  // officer answers. Ends the queued actions and the path; with `with_troop`, the troop's members
  // (last first) get the order too. A unit with control flag 1 ignores it.
  void play_order_acknowledge(bool with_troop);

  // ---- movement --------------------------------------------------------------------------------
  // Plans the way to the point: a straight line with `direct_move`, else a path of its own (the
  // scene's walk area, its track, or the world's coarse grid beyond the active scene), or, with
  // `follow`, beside the leader's destination. `search_limit` bounds the searches' expansions.
  // Answers 0 nothing planned (a path remains, already there), 1 planned, 2 no path, 3 no path
  // while following.
  uint8_t move_to(float x, float y, float z, int32_t search_limit, uint8_t follow = 0, int16_t leader = 0);
  // The per-frame turn toward `move_angle`; non-zero while a turn is under way this frame.
  int32_t turn_step();
  // The speed and direction of the locomotion action handed to the body, with its timed motion; a
  // straight-line move places the unit itself.
  void compute_velocity();
  // The per-frame path following: crews, locomotion, root motion, ground contact, blocks, reaching
  // waypoints and giving up.
  void move_step();
  // ---- death, kill credit, experience and levels ---------------------------------------------
  // The unit was killed by `killer` (a record number; one that no longer exists gives no credit):
  // it dies as `die` says, and the killer gains energy, kill counts and experience. In a training
  // part a sparring unit killed by another does not die; a unit with `retreat` 1 keeps one hit point
  // and idles instead.
  void on_killed(int32_t killer);
  // The death without a killer: officers are remembered, crews freed (a ram's operating crew dies
  // with it), a cart's rider dies, the side loses morale, the unit is thrown back, plays DIE and
  // fades out.
  void die();
  // The experience factor of a kill before the hit-count bonus: CRITEXP or 1, halved for each level
  // the victim lies below the killer (in floating point: any difference is defined).
  static double kill_experience_scale(int32_t killer_level, int32_t victim_level, bool critical);
  // Experience from a kill, a script or the game. `share` passes a part on to the troop (a leader's
  // members) or the leader; `quiet` shows no level-up flash. Nothing in a training part and nothing
  // for a siege weapon.
  void gain_experience(int32_t amount, bool share, bool quiet);
  // Rises every level the experience reaches in the LEVEL table, learning each level's upgrades
  // and taking its points; answers 1 when a level was gained.
  int32_t level_up(bool quiet);
  // Raises the unit (never lowers it) to the level by granting the missing experience, then spends
  // the points; answers 1 when it did.
  int32_t set_level(int32_t level);
  // Pays for and applies one step of a learned upgrade when the points cover its cost.
  void apply_upgrade(UnitUpgradeEntry& entry);
  // Spends the available skill and attribute points automatically, the last learned entry first;
  // spare skill points raise the uses of fully paid combos, at most 10 each.
  void apply_learned_upgrades();

  // ---- equipment and weapon sets ---------------------------------------------------------------
  // Hand modes: 0 empty hands, 1 the weapon set (one item per hand), 2 the two-handed item. Changes
  // to the mode in use show at once (not while climbing a ladder); the other modes are only stored.
  void clear_hand(int16_t mode, int16_t hand);
  void equip_item(int16_t mode, int16_t hand, int16_t type, int16_t level, int16_t count,
                  int32_t owner_value = 0, int32_t owner_reference = 0, int32_t owner_extra = 0);
  // Empties both hands, takes the mode and shows what it holds; the mode in use changes nothing.
  void select_weapon_set(int16_t mode);
  // What the equipment holds, for the event scripts; 0 without equipment. Removing answers the
  // count that went.
  int32_t inventory_class_quantity(int32_t item_class) const;
  int32_t inventory_quantity(int16_t type) const;
  int32_t remove_from_inventory(int16_t type, int32_t count);
  // The damage of the current blow (its animation record's damage with strength and the hands'
  // weapons) and of a shot (the two-handed weapon and its ammunition with dexterity); a unit hostile
  // to the player's hero has them scaled by the difficulty.
  float weapon_damage() const;
  float ranged_weapon_damage() const;
  // The upgrade and item factors of the current attack move and of shooting.
  float attack_damage_factor() const;
  float ranged_attack_factor() const;
  // What the worn items leave of a blow's or a missile's damage.
  float melee_damage_taken_factor() const;
  float missile_damage_taken_factor() const;

  // ---- consumables ------------------------------------------------------------------------------
  // The energy and full potions as `use_hit_point_potion`: refused for the dead unless allowed and
  // at full points unless `even_if_full`; a troop leader shares half with each living member, and
  // another unit passes the hit points it could not take to the weakest wounded of its leader's
  // troop (never energy). Answer 1 when used.
  int use_energy_point_potion(int16_t item_type, bool allow_dead, bool even_if_full);
  int use_full_potion(int16_t item_type, bool allow_dead, bool even_if_full);
  // Drinks one potion of the grid's slot by its kind (hit points, energy or full); on success the
  // stack loses one, an emptied slot goes and the potion's glow starts on the body. False when
  // nothing was drunk.
  bool drink_from_slot(InventoryGrid& grid, int32_t slot, bool allow_dead, bool even_if_full);
  // An item given to the unit: a consumable of immediate use is used up, anything else goes into
  // the equipment and what does not fit is dropped beside the unit. 0 refused (no equipment, or a
  // level outside the type's range), else 1. The troop's hand-over puts goods into the troop's
  // supplies (the second bag) only.
  int use_item(int16_t type, int16_t count, int16_t level, int32_t owner, bool troop = false);
  // A unit low on hit points drinks the best-fitting potion of its own bag (officers) or of its
  // troop's supplies. Answers true when it is in danger and had nothing to drink.
  bool auto_use_potion(bool forced);
  // Puts a new stack of the item beside the unit, on floor found within ten tries at a random side;
  // answers the item's record, 0 when no floor was found.
  int32_t drop_item_near(int16_t type, int16_t level, int16_t count, int32_t owner_value = 0,
                         int32_t owner_reference = 0, int32_t owner_extra = 0);
  // The unit's treasure (its drop item) is left where it stands; a unique one already handed out
  // is replaced by a draw from "unique_random_list". Nothing in a training part.
  void drop_treasure();
  // Before the unit is deleted: a treasure of its type already lying is shown again, else it is
  // dropped, visible.
  void release_treasure();
  // Puts a new stack of the item where the unit stands (on its body's floor when it has one);
  // answers the item's record.
  int32_t lay_item_at_feet(int16_t type, int16_t level, int16_t count, int32_t owner_value = 0,
                           int32_t owner_reference = 0, int32_t owner_extra = 0);

  // ---- combat hits and damage ----------------------------------------------------------------
  // A trigger (record number in `trigger_system`) reaches the unit: 0 ignored, 1 handled, 2 handled
  // and delivered to no further unit.
  uint8_t hit_by_trigger(int16_t trigger);
  // Whether a blow, a shot or an explosion lands, and the damage it deals (0 missed or blocked).
  float take_melee_hit(int32_t attacker);
  float take_missile_hit(int32_t attacker, int32_t type, bool allow_down);
  float take_explosion_hit(int32_t item);
  // The unit is the player's controlled one, shown, within 100 and facing this unit (-90..90).
  bool is_faced_by_player(int32_t unit) const;
  // Appends to the event list (kind 1 was hit, 2 was thrown); 0 when the list is full.
  int add_event(int32_t kind, int16_t a, int16_t b);
  // The first event of that kind, null when none.
  const UnitEvent* find_event(int32_t kind) const;
  // A shot of the shooter (record number) passes this unit: the shooter lives and is not hostile to
  // it, or the unit lies on the ground or is getting up.
  bool spared_by_shot(int32_t shooter) const;
  // The damage of a landed hit, taken from the hit points before they return. `p` is the percentage
  // of the defence the hit ignores.
  float apply_melee_damage(int32_t attacker, int32_t p);
  float apply_missile_damage(int32_t attacker, int32_t type, int32_t p);
  float apply_explosion_damage(int32_t item, int32_t p);
  void apply_throw_damage(int32_t thrower);

  // ---- the saved image's fields (offsets in game/unit_image.h) --------------------------------
  // The first few out of the image's order: the scheduler reads these of every unit each frame, and
  // finds them together in the record's first 32 bytes.
  D3DVECTOR position{};
  int32_t update_tier = 0;
  World* world = nullptr;
  int32_t hit_point = 0;
  int32_t rank = 0;
  int16_t recno = 0;
  int16_t nation_recno = 0;
  int16_t place_recno = 0;
  int16_t place_slot = 0;
  int16_t territory_recno = 0;
  int32_t anim_entry = 0;
  float facing = 0.0f;      // radians
  float move_angle = 0.0f;  // degrees
  int32_t tier_reserved = 0;
  uint32_t last_process_time = 0;
  uint8_t can_process_in_cut_scene = 0;
  uint8_t control_flag = 0;
  uint8_t hide_in_command_interface = 0;
  int16_t team_id = 0;
  int16_t leader_recno = 0;
  int16_t troop_released = 0;
  int16_t unit_type = 0;
  std::string name;        // at most NAME_SIZE - 1 characters in the image
  std::string short_name;  // likewise
  std::string extra_text;  // at most EXTRA_TEXT_SIZE - 1
  int16_t ai_controlled = 0;
  int16_t unit_value = 0;
  int16_t race = 0;
  int32_t invincible = 0;
  int32_t saved_extra_lives = 0;
  int32_t retreat = 0;
  uint32_t hp_regen_time = 0;
  int32_t initial_extra_lives = 0;
  int32_t extra_lives = 0;
  int16_t level = 0;
  int32_t experience = 0;
  int16_t skill_points = 0;
  int16_t attribute_points = 0;
  int16_t level_extra = 0;
  uint8_t level_up_shown = 0;
  uint32_t level_up_time = 0;
  int32_t critical_mark = 0;
  int32_t max_hit_point_base = 0;
  int32_t unit_param_5 = 0;
  int32_t energy_point = 0;
  int32_t max_energy_point_base = 0;
  int32_t unit_param_6 = 0;
  uint32_t ep_regen_time = 0;
  int16_t strength_base = 0;
  int16_t dexterity_base = 0;
  int16_t defense_base = 0;
  int16_t leadership_base = 0;
  int16_t armour = 0;
  int16_t armour_item = 0;
  int16_t unit_param_1 = 0;
  int16_t morale = 0;
  int16_t unit_param_3 = 0;
  int32_t unit_mode = 0;
  int32_t attack_behaviour = 0;
  int32_t abilities[ABILITY_COUNT] = {};
  int16_t medal_count = 0;
  int16_t kill_count = 0;
  int16_t kill_count_b = 0;
  uint8_t critical_ready = 0;
  int16_t critical_count_a = 0;
  int16_t critical_count_b = 0;
  int16_t profile_value_a = 0;
  int16_t profile_value_b = 0;
  int16_t right_hand_item = 0;
  int16_t left_hand_item = 0;
  int16_t drop_item = 0;
  int32_t drop_item_level = 0;
  int16_t balance = 0;
  uint32_t balance_regen_time = 0;
  int32_t fallen_time = 0;
  int32_t invincibility_time = 0;
  uint8_t guard_hit = 0;
  int32_t horse_recno = 0;
  int32_t rider_recno = 0;
  uint8_t mount_state_a = 0;
  uint8_t mount_state_b = 0;
  uint8_t mount_state_c = 0;
  uint32_t mount_time = 0;
  uint32_t ride_value = 0;
  int32_t cart_recno = 0;
  int32_t cart_rider_recno = 0;
  int32_t ladder_item = 0;
  uint8_t ladder_state = 0;
  uint8_t reshape_pending = 0;
  float ladder_reserved[2] = {};
  float climb_reserved = 0.0f;
  uint32_t climb_exit_time = 0;
  int16_t jump_flag = 0;
  // Action codes and stances as the animation groups number them.
  int16_t action = 0;
  int16_t held_action = 0;
  int16_t prev_action = 0;
  int16_t stance = 0;
  int16_t mood = 0;
  uint32_t anim_start_time = 0;
  int32_t anim_loop = 0;
  uint8_t combo_letters[LETTER_COUNT] = {};
  uint8_t idle_letters[LETTER_COUNT] = {};
  int8_t combo_count = 0;        // -1 locks combo input; else 0..LETTER_COUNT
  int8_t idle_letter_count = 0;  // 0..LETTER_COUNT
  int16_t combo_step = 0;
  int32_t combo_time_1 = 0;
  int32_t combo_time_2 = 0;
  uint32_t combo_window = 0;
  int32_t gravity_level = 0;
  int16_t think_now = 0;  // entries in `events`, 0..EVENT_COUNT
  UnitEvent events[EVENT_COUNT] = {};
  uint32_t ai_think_time = 0;
  UnitTask task;
  UnitTask task_b;
  int16_t target_recno = 0;
  int16_t search_item = 0;
  int16_t aim_unit = 0;
  int16_t aim_item = 0;
  int16_t accuracy = 0;
  uint8_t prisoner = 0;
  uint8_t tied = 0;
  int16_t interact_unit = 0;
  int16_t interact_item = 0;
  int16_t interact_stage = 0;
  int16_t can_interact = 0;
  int16_t can_bribe = 0;
  uint8_t in_scene = 0;
  uint8_t scene_busy = 0;
  int32_t model_option = 0;
  int32_t ammo_type = 0;
  uint32_t airborne_time = 0;
  uint8_t airborne = 0;
  uint8_t action_is_new = 0;
  uint8_t hold_flag = 0;
  uint8_t prisoner_can_be_attacked = 0;
  D3DVECTOR hold_point{};
  D3DVECTOR aim_point{};
  int16_t aim_state = 0;
  uint8_t action_mark = 0;
  int32_t getting_weapon = 0;
  int32_t crew_position = 0;
  int32_t manned_engine = 0;
  int32_t engine_slot = 0;
  int16_t has_crew = 0;
  int16_t reshape_wait = 0;
  int32_t water_region = 0;
  D3DVECTOR splash_point{};
  uint32_t surface_value = 0;
  uint32_t surface_effect_time = 0;
  uint32_t water_effect_time = 0;
  uint32_t surface_value_b = 0;
  uint32_t surface_value_c = 0;
  int32_t tower_wall = 0;
  int32_t direct_move = 0;
  uint32_t upgrade_time = 0;
  uint8_t can_be_ridden = 0;
  int32_t vision_range = 0;
  int32_t model_variant = 0;
  int32_t track_recno = 0;
  D3DVECTOR move_target{};
  D3DVECTOR approach_point{};
  uint8_t init_flag = 0;
  int32_t waypoint_index = 0;
  int32_t path_value = 0;
  int32_t wander_mode = 0;
  int32_t wander = 0;
  int32_t wait_count = 0;
  int32_t wait_limit = 0;
  int32_t reshape_delay = 0;
  int32_t stuck_count = 0;
  uint32_t stuck_since = 0;
  float wander_heading = 0.0f;
  float path_length = 0.0f;
  D3DVECTOR formation_point{};
  float formation_a = 0.0f;
  float formation_b = 0.0f;
  float formation_c = 0.0f;
  int32_t circle_model = 0;

  // ---- owned and linked objects (the image holds only whether they are set) -------------------
  std::unique_ptr<Troop> troop;  // set while the unit leads a troop
  UnitUpgradeList upgrades;
  std::unique_ptr<UnitEquipment> equipment;
  std::unique_ptr<UnitActionQueue> action_queue;
  std::vector<int32_t> crew;    // per crew slot of the type: the unit manning it, 0 none
  std::vector<int32_t> crew_b;  // per crew slot: the unit on its way to it, 0 none
  Actor* actor = nullptr;       // the unit's body in the scene while shown
  // The statement block of its type's AI script, run when the script decides nothing; none until the
  // unit AI exists.
  ScriptBlock* ai_block = nullptr;

  // ---- what the unit shows while its scene is loaded -----------------------------------------
  WorldScene* world_scene = nullptr;
  SceneSector* scene_sector = nullptr;
  SceneListLinks scene_links;  // the unit list of `world_scene`
  Actor* own_actor = nullptr;  // the body of the current model variant
  ActorDef* own_model = nullptr;
  AnimGroup* own_anim_group = nullptr;
  AnimGroup* anim_group = nullptr;  // the group of `actor`
  Actor* alt_actor = nullptr;       // the alternate model's body
  ActorDef* alt_model = nullptr;
  AnimGroup* alt_anim = nullptr;
  Actor* selection_circle = nullptr;
  // The life bar and name label, made with the actor and deleted with it.
  std::unique_ptr<UnitStatusBar> status_bar;
  Actor* effect_actor = nullptr;
  std::unique_ptr<WeaponTrail> right_trail;
  std::unique_ptr<WeaponTrail> left_trail;
  // The model variant whose type model reference the unit holds, -1 none. The reference is given
  // back once, by whichever of hiding or release comes first.
  int32_t held_model_variant = -1;

  WaypointList path;
  WaypointList path_b;

 private:
  // Off the ladder at `at`: the body back, the player controller told, the hands shown again.
  void leave_ladder(const D3DVECTOR& at, CollisionObject* body);
  // The riding keys act only on a live mount that can take a command, outside guards, mounting,
  // dismounting and jumps.
  bool can_ride_step() const;
  // Every live crew member takes its slot's place and heading on the engine.
  void carry_crew();
  // The nation's lists, strength and counter with and without the unit.
  void join_nation(Nation& n);
  void leave_nation(Nation& n);
  // The item enters the unit's world, scene item list and sector.
  void place_item(Item& item);
  // A base value plus the equipment's bonus of that code, kept within 32 bits.
  int32_t with_bonus(int32_t base, int32_t code) const;
  // The movement's own steps: the clearance (and tolerance) of path searches, a search of the
  // scene's walk area into `list` (from the polygon under the body when asked), a search along the
  // unit's track into `path`, the coarse path beyond the scene (answers whether `path` holds
  // waypoints), whether the crew holds a siege engine, the crew's actions while it turns, and the
  // root-motion track of the action as the body's motion (answers whether one was applied).
  float path_clearance(float* tolerance) const;
  void search_scene_path(const D3DVECTOR& from, const D3DVECTOR& to, WaypointList& list, int32_t limit,
                         bool from_body);
  void search_track_path(const D3DVECTOR& to, int32_t limit);
  bool plan_beyond_scene(const D3DVECTOR& to, int32_t limit);
  bool engine_held_by_crew() const;
  void crew_follow_turn(bool turning);
  bool apply_root_motion();

  // The death's last steps, shared by `on_killed` and `die`: the hero switch, the task, a retreat
  // instead of death, a siege weapon's wreck (with its message when asked), the knock-back toward
  // `degrees` with force and lift, DIE, the fade and the civilian counters.
  void finish_death(float degrees, float force, float lift, bool with_message);

  ItemValues item_values_{*this};
  // The world a record read names, entered by link_world.
  World* saved_world_ = nullptr;
};
