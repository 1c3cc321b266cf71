// The triggers that deliver every hit (global `trigger_system`): small records of what kind of
// effect acts where and on whom. Once per logic tick `process` sorts them by priority, lets fade and
// fog triggers act on the controlled hero's position, drops expired ones, moves following ones with
// their source and delivers the rest to the units, items or sounds they reach. The receivers are
// above this layer: `process` reaches them through a `TriggerReceivers`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/math3d.h"

class Scene;
class SceneSector;
class SaveReader;
class SaveWriter;

struct Trigger {
  static constexpr uint32_t RECORD_SIZE = 67;

  uint32_t type = 0;
  uint32_t target_category = 0;  // 1 units, 2 interactive items, 4 a sound
  int16_t victim = 0;            // one unit or item (0 or less: all in the area); a sound's id
  uint32_t source_kind = 0;      // 1 unit, 2 item, other: none
  int16_t source = 0;
  int16_t no_delay = 0;
  int8_t priority = 0;  // higher first
  float position[3] = {};
  float radius = 0.0f;
  uint8_t follow_source = 0;
  int16_t fog_distance = 0;
  uint32_t start_time = 0;  // game-clock ms
  uint32_t end_time = 0;    // game-clock ms; 0 never
  uint8_t waiting = 0;      // set until it has acted once; a waiting trigger does not expire
  // TRIGGER_FADEOUT, TRIGGER_FADEIN and TRIGGER_FOG: the scene sector they act on. Saved games store
  // its 1-based number in the scene, never the pointer.
  SceneSector* payload = nullptr;

  bool is_expired(uint32_t now) const { return !waiting && end_time != 0 && now >= end_time; }
  // The record; the payload slot holds `payload_number`.
  void write_record(uint8_t out[RECORD_SIZE], uint32_t payload_number) const;
  // Reads a record; answers the stored payload slot, the pointer is left null.
  uint32_t read_record(const uint8_t in[RECORD_SIZE]);
};

// What a unit shows the trigger system.
struct TriggerUnit {
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  uint32_t trigger_mask = 0;  // the trigger kinds its type reacts to
  int32_t action = 0;         // current action code
  uint32_t action_start = 0;  // game clock when its actor started the action
  bool attacking = false;     // in an attack action
  bool knocked_down = false;
  bool box_shape = false;  // its type's collision shape is a box (Box3d)
  BBox box;                // the type's box, in the unit's own space
};

// Where a unit stands, all a sphere's first test needs.
struct TriggerUnitSpot {
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  bool exists = false;  // false for a deleted record
};

// The receivers above this layer.
class TriggerReceivers {
 public:
  virtual ~TriggerReceivers() = default;
  virtual uint32_t now() = 0;  // the game clock
  // The controlled hero's position; false without one.
  virtual bool hero_position(D3DVECTOR& out) = 0;
  virtual void set_sector_active(SceneSector* sector, int on) = 0;
  virtual void set_fog_distance(float distance) = 0;
  // Units: the highest record number, and a unit (false for a deleted record).
  virtual int unit_count() = 0;
  virtual bool unit(int recno, TriggerUnit& out) = 0;
  // Where the `n` units from record `first` on stand, `out[k]` for record `first` + k, as `unit`
  // gives their positions. A scan asks for them in blocks and asks `unit` only for the units inside
  // its sphere, so receivers give them cheaply.
  virtual void unit_spots(int first, int n, TriggerUnitSpot* out) {
    for (int k = 0; k < n; ++k) {
      TriggerUnit u;
      out[k].exists = unit(first + k, u);
      out[k].position = u.position;
    }
  }
  // A mark that changes whenever a unit's position changes or a unit record comes or goes: what a
  // scan has read holds while it stays. False when the receivers cannot tell: every scan and every
  // hit then read the positions afresh.
  virtual bool unit_moves(uint32_t& mark) {
    (void)mark;
    return false;
  }
  // A point in the unit's own space (the inverse of its actor's world matrix, or of its heading
  // and position without an actor).
  virtual D3DVECTOR to_unit_space(int recno, const D3DVECTOR& point) = 0;
  // 0, 1 or 2; 2 ends this trigger's unit scan for the tick.
  virtual int hit_unit(int recno, int trigger_recno) = 0;
  // Interactive items (`modify_item_array`).
  virtual int item_count() = 0;
  virtual bool item_exists(int recno) = 0;
  virtual bool item_in_footprint(int recno, const D3DVECTOR& point, int radius) = 0;
  // The highest item number from `from` down whose footprint holds the point, or 0; by default
  // asked item by item.
  virtual int next_item_in_footprint(int from, const D3DVECTOR& point, int radius) {
    for (int i = from; i >= 1; --i)
      if (item_exists(i) && item_in_footprint(i, point, radius)) return i;
    return 0;
  }
  virtual void hit_item(int recno, int trigger_recno) = 0;
  // Map items (`item_array`): a following trigger's item source.
  virtual bool item_position(int recno, D3DVECTOR& out) = 0;
  virtual void play_trigger_sound(int trigger_recno) = 0;
};

class TriggerSystem {
 public:
  static constexpr uint32_t ATTACK = 0x1, ARROW_ATTACK = 0x2, FADEOUT = 0x4, FADEIN = 0x8, THROW = 0x10,
                            GATE = 0x20, STONE_ATTACK = 0x40, FOG = 0x80, PLAY_ANIMATION = 0x100,
                            INTERACT = 0x200, DOWN_ATTACK = 0x400, PLAY_SOUND = 0x800,
                            PLAY_AMB_SOUND = 0x1000, EXPLOSIVE_ARROW_ATTACK = 0x2000,
                            EXPLOSIVE_KEG_ATTACK = 0x4000;
  static constexpr uint32_t TO_UNITS = 1, TO_ITEMS = 2, TO_SOUND = 4;
  static constexpr uint32_t FROM_UNIT = 1, FROM_ITEM = 2;
  // Action codes the filters look at.
  static constexpr int32_t ACTION_THROW = 58, ACTION_H_RUN = 70, ACTION_H_ATTACK = 73;
  // A mounted attack reaches nobody during this first part of its action.
  static constexpr uint32_t MOUNTED_ATTACK_DELAY_MS = 80;

  void init() {}
  void clear() { triggers_.clear(); }
  // Appends a trigger; the sector is kept only for the types 4, 8 and 128. Answers its record number.
  int add(uint32_t type, uint32_t target_category, int16_t victim, uint32_t source_kind, int16_t source,
          int8_t priority, float x, float y, float z, float radius, uint8_t follow_source,
          uint32_t start_time, uint32_t end_time, uint8_t waiting, SceneSector* payload, int16_t no_delay);
  // Deletes the trigger; the following records move down.
  void remove(int recno);
  // The trigger, or null outside 1..count.
  Trigger* operator[](int recno);
  bool is_deleted(int recno) { return (*this)[recno] == nullptr; }
  int count() const { return static_cast<int>(triggers_.size()); }
  // The bit of a "TRIGGER_..." name (without regard to case), 0 for any other.
  static uint32_t flag_by_name(const char* name);

  // The per-tick run.
  void process(TriggerReceivers& to);

  // The saved-game section: the flag byte, the count and the records, a sector as its 1-based
  // number in `scene` (0 none). Reading drops, with a warning, a trigger whose sector number the
  // scene no longer has.
  int write(SaveWriter& w, const Scene& scene) const;
  int read(SaveReader& r, const Scene& scene);

  uint8_t flag = 0;  // kept only for saved games

 private:
  // What a unit source lets its trigger do now: whether the attack and throw filters pass (false
  // when the trigger does nothing to its candidates now), and whether the source rides at a run.
  struct SourceCheck {
    bool passes = true;
    bool runs = false;
  };

  void follow(Trigger& t, TriggerReceivers& to);
  static SourceCheck check_source(const Trigger& t, TriggerReceivers& to);
  // False when the trigger must be removed.
  bool deliver(int recno, TriggerReceivers& to);
  // Drops the positions read so far unless the receivers' mark says no unit moved since they were
  // read; `count` is the scan's highest record number.
  void check_spots(TriggerReceivers& to, int count);
  void forget_spots() { spots_known_ = false; }
  // The highest record number from `recno` down whose unit stands inside the trigger's sphere, 0
  // none; positions not read since the last change are read with their block of neighbours.
  int next_in_sphere(TriggerReceivers& to, int recno, int count, const Trigger& t);

  // Unit positions read for the scans, by record number, a block at a time.
  std::vector<TriggerUnitSpot> spots_;
  std::vector<uint8_t> spot_blocks_read_;
  uint32_t spots_mark_ = 0;
  bool spots_known_ = false;

  std::vector<std::unique_ptr<Trigger>> triggers_;
};

extern TriggerSystem trigger_system;
