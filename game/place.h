// A place of the map (a village, a town, a castle): a named box that a nation owns, with entrances,
// parking slots where units stand still, a population that grows by one a minute of game time, and
// the chain of facilities built in it. The scene lists, units, nations, facilities and map items it
// asks about belong to higher layers and are reached through `PlaceServices`.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"

class Place;
class World;
struct SceneListLinks;

// The links a facility keeps for the chain of its place; the facility holds them, the place keeps
// the head and the tail. `facility` is the facility's record number.
struct FacilityLinks {
  int32_t facility = 0;
  Place* place = nullptr;
  FacilityLinks* next = nullptr;
  FacilityLinks* prev = nullptr;
};

// A unit as the place questions see it.
struct PlaceUnit {
  int32_t recno = 0;
  D3DVECTOR position{0, 0, 0};
  bool alive = true;  // hit points above 0, or the unit's second life
  int32_t nation = 0;
  uint32_t trigger_mask = 0;    // the unit type's trigger vulnerability
  int32_t type_class = 0;       // CITIZEN 0, SIEGE_WEAPON 8, CART 9 ...
  int32_t kind = 0;             // HORSE 2, ELEPHANT 3, ANIMAL 7 ...
  int32_t rank = 0;             // INFANTRY 0 .. KING 5
  int16_t attribute_place = 0;  // a place's record number + 1000 in the attribute block, else 0
};

// A map item as `Place::change_all_items` sees it.
struct PlaceItem {
  int32_t type = 0;
  D3DVECTOR position{0, 0, 0};
  float heading = 0, pitch = 0, roll = 0;
};

// What places ask of the layers above; the program's answer comes through game_imports.
class PlaceServices {
 public:
  virtual ~PlaceServices() = default;
  // The scene lists of the place's world: join the first scene that meets the area unless the
  // current one still holds the position; leave it; and the presence of the sector and its two
  // list neighbours as bits 1, 2 and 4 (for the saved record).
  virtual void update_sector(Place& place) = 0;
  virtual void leave_sector(Place& place) = 0;
  virtual uint32_t sector_flags(const Place& place) = 0;
  // Units.
  virtual bool unit_exists(int32_t unit) = 0;
  virtual bool unit_position(int32_t unit, D3DVECTOR& out) = 0;
  virtual int32_t unit_nation(int32_t unit) = 0;
  virtual void set_unit_parking(int32_t unit, int16_t place, int16_t slot) = 0;
  virtual int32_t controlled_unit() = 0;
  // The units of the world's scenes that meet the box, in the order the scene lists give them.
  virtual void units_in_box(World* world, const BBox& box, std::vector<PlaceUnit>& out) = 0;
  // Nations.
  virtual bool nation_exists(int32_t nation) = 0;
  virtual bool is_hostile(int32_t a, int32_t b) = 0;
  virtual int relation_status(int32_t a, int32_t b) = 0;
  // The live nation of a NATION table name, 0 when none.
  virtual int32_t find_nation_by_code(const char* code) = 0;
  virtual void nation_add_place(int32_t nation, int32_t place) = 0;
  virtual void nation_remove_place(int32_t nation, int32_t place) = 0;
  // Facilities: the owner change, and a barrack's queued leader (1) plus queued members (0 for
  // any other facility).
  virtual void facility_owner_changed(int32_t facility, int32_t nation) = 0;
  virtual int barrack_garrison(int32_t facility) = 0;
  // Map items (record numbers 1 to item_count).
  virtual int32_t item_count() = 0;
  virtual bool item(int32_t recno, PlaceItem& out) = 0;
  virtual void delete_item(int32_t recno) = 0;
  virtual int32_t create_item(int32_t type, World* world, const PlaceItem& at, int32_t owner) = 0;
};

class Place {
 public:
  static constexpr int RECORD_SIZE = 502;
  static constexpr int NAME_SIZE = 33;
  static constexpr int MAX_ENTRANCES = 8, MAX_SLOTS = 13;
  static constexpr int32_t START_POPULATION = 400;
  static constexpr int32_t GROWTH_MS = 60000;
  enum Type : uint8_t { NONE = 0, VILLAGE = 1, TOWN = 2, CASTLE = 3, UMBRELLA = 4 };
  // TRIGGER_ATTACK, TRIGGER_ARROW_ATTACK, TRIGGER_STONE_ATTACK, TRIGGER_DOWN_ATTACK and
  // TRIGGER_EXPLOSIVE_ARROW_ATTACK.
  static constexpr uint32_t ATTACK_TRIGGERS = 0x2443;
  // Ranks above this one are generals and kings.
  static constexpr int32_t RANK_CAPTAIN = 3;

  Place();
  ~Place();
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  // Creating and placing.
  void set_name(int16_t new_id, uint8_t new_type, const char* text);
  void set_world(World* w);
  void set_position(const D3DVECTOR& at, const BBox& box);
  void update_sector();
  void set_heading(float angle) { heading = angle; }
  float get_heading() const { return heading; }
  D3DVECTOR get_position() const { return position; }
  void add_point(const D3DVECTOR& at);
  void add_slot(const D3DVECTOR& at, float facing);
  void set_nation(int32_t n);
  void set_nation_by_code(const char* code);
  bool contains(const D3DVECTOR& p) const;

  // The facility chain.
  void attach_facility(FacilityLinks& f);
  void detach_facility(FacilityLinks& f);
  void detach_all_facilities();
  FacilityLinks* first_facility() const { return first_facility_; }
  FacilityLinks* last_facility() const { return last_facility_; }

  // Parking slots (1-based; the slot number is trusted).
  const D3DVECTOR& slot_position(int i) const { return slot_positions[i - 1]; }
  float slot_facing(int i) const { return slot_facings[i - 1]; }
  int nearest_free_slot(int32_t unit) const;
  void assign_slot(int i, int32_t unit);

  // Questions about the living units inside the area (0 without a world).
  int32_t search_for_unit(const char* kind) const;
  int number_of_enemy(int32_t unit) const;
  int number_of_fightable_enemy(int32_t unit) const;
  int enemy_exist(int32_t unit) const;
  int fightable_enemy_exist(int32_t unit) const;
  int number_of_people_by_nation(const char* code) const;
  int people_by_nation_exist(const char* code) const;
  int general_by_nation_exist(const char* code) const;
  void change_all_items(int32_t type_a, int32_t type_b);
  int32_t find_enemy_unit() const;
  int32_t find_own_unit() const;
  // The last unit within the area widened by 2000 whose attribute block names the place; the
  // number of such units goes to *count.
  int32_t count_own_units(int* count) const;

  // One logic tick of `frame_ms` game milliseconds: parked units that left free their slots, and
  // the population grows.
  void process(uint32_t frame_ms);
  void update() {}

  // The saved 502-byte record (pointers as presence flags), and its reading back with every
  // run-time link cleared (the world's presence stays in `saved_world`). Reading answers false,
  // changing nothing, when the entrance or slot count lies outside its table.
  void write_record(uint8_t* out) const;
  bool read_record(const uint8_t* in);

  static bool is_fighting(const PlaceUnit& u);
  // Drops the links to the world, nation and scene without telling anybody (the program's exit).
  void forget_links() {
    world = nullptr;
    scene_links = nullptr;
    nation = 0;
  }

  int16_t recno = 0;
  int16_t id = 0;
  uint8_t type = NONE;
  char name[NAME_SIZE] = {};
  int32_t nation = 0;
  D3DVECTOR position{0, 0, 0};
  float heading = 0;
  BBox area{{0, 0, 0}, {0, 0, 0}};
  int32_t population = 0;
  int32_t max_population = 0;
  int32_t population_timer = 0;
  int32_t entrance_count = 0;
  D3DVECTOR entrances[MAX_ENTRANCES] = {};
  int32_t slot_count = 0;
  D3DVECTOR slot_positions[MAX_SLOTS] = {};
  float slot_facings[MAX_SLOTS] = {};
  int32_t slot_units[MAX_SLOTS] = {};
  int32_t spawn_count = 0;
  int32_t captured = 0;
  float unit_view_angle = 0;
  int32_t run_time_word = 0;
  World* world = nullptr;
  // The place's links in its scene's place list; made and freed by the services.
  SceneListLinks* scene_links = nullptr;
  // A read record's world pointer was set: the world's number follows in the file.
  bool saved_world = false;

 private:
  // The living units inside the area, in the order the scene lists give them.
  void units_inside(std::vector<PlaceUnit>& out) const;
  int garrison() const;
  int count_enemies(int32_t unit, bool fighting_only, bool stop_at_first) const;

  FacilityLinks* first_facility_ = nullptr;
  FacilityLinks* last_facility_ = nullptr;
};

// The services the program connects (game_imports.place_services).
PlaceServices& place_services();
