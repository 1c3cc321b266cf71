// A projectile in flight (a record of `throw_item_array`): the item that flies, the body that
// carries the flight, its shooter, what it struck, and the hits it raises as triggers. It owns its
// item, its trail and its sound channel and frees them when it ends; the shooter and what it struck
// are looked up again by number each time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/math3d.h"

class Actor;
class WeaponTrail;

class ThrowItem {
 public:
  // The stored record: 108 bytes, little-endian, fixed offsets.
  static constexpr uint32_t RECORD_SIZE = 108;
  // Projectile kinds: "ARW_", "PROJ_", "EXPL_", "STM_", "STC_", "CAN_".
  enum : int32_t { ARROW = 0, AIMED = 1, EXPLOSIVE = 2, THROWN_STONE = 3, STONE = 4, CANNON_BALL = 5 };

  ThrowItem();
  // The array runs `deinit` before it deletes a record.
  ~ThrowItem();
  ThrowItem(const ThrowItem&) = delete;
  ThrowItem& operator=(const ThrowItem&) = delete;

  // The kind an ammunition type code selects.
  static int32_t kind_of_ammo(int32_t type_code);
  // The collision kind and the actor's owner kind of a projectile kind.
  static int32_t collision_kind_of(int32_t kind);
  static int32_t owner_kind_of(int32_t kind);

  // The shooter's projectile of the ammunition code: its values, its item in the world, its body.
  void init(int32_t shooter_unit, int32_t ammo_code);
  // Sends it off from the hand item's bone plus the offset, at the shooter's target or along the
  // direction `target`.
  void launch(int32_t hand_item, const D3DVECTOR& target, const D3DVECTOR& offset);
  void step();
  // The mover's calls: a body or an item along the flight. `on_hit_body` always answers true.
  bool on_hit_body(int32_t handle);
  void on_hit_item(int32_t item_recno);
  // Where the projectile strikes (segment cast against the struck actor's mesh when given), with the
  // impact effect of its item type started there.
  D3DVECTOR impact_point(const Actor* struck_actor);
  void set_kind_parameters();
  void deinit();
  // Ends it: the next pass of the array deletes it. Hits end projectiles from inside the collision
  // world's step, which still holds the body, so nothing is freed here.
  void kill() { dead = 1; }

  // The stored form; reading clears the handles, the struck record and the trail, and refuses a
  // kind outside 0..5 (false).
  void write_record(std::vector<uint8_t>& out) const;
  bool read_record(const uint8_t* in);

  uint32_t recno = 0;
  int32_t collision = 0;  // handle of its body
  int32_t item = 0;       // record number of the item that flies, 0 once removed
  int32_t kind = 0;
  int32_t sound_channel = 0;                 // 1..12 playing "ARROW", 0 none
  uint32_t launch_time = 0;                  // game ms, 0 while waiting
  D3DVECTOR launch_point{0.0f, 0.0f, 0.0f};  // z kept 0
  int16_t dead = 0;                          // removed at the next pass
  int32_t struck = 0;                        // record number of the unit or item struck, 0 none
  int32_t shooter = 0;                       // record number of the shooting unit
  int32_t shooter_collision = 0;
  int32_t lifetime = 0;  // TL, ms
  int32_t range = 0;     // DL, horizontal world units
  float mass = 0.0f;
  float max_distance = 0.0f, min_distance = 0.0f;
  float trigger_radius = 0.0f;
  float force = 0.0f;
  float average_speed = 0.0f;
  float gravity = 0.0f;
  // The look-ahead of the collision world's item cast (game ms and an item record number).
  uint32_t window_start = 0;
  uint32_t window_end = 0;
  uint32_t predicted_hit_time = 0;
  int32_t predicted_item = 0;
  std::unique_ptr<WeaponTrail> trail;
  int16_t impact_done = 0;

 private:
  void hit_unit(int32_t unit, const Actor* unit_actor);
  void hit_item(int32_t item_recno);
  void raise(uint32_t type, uint32_t target_kind, int32_t target, const D3DVECTOR& at, float radius) const;
  void play_at(const char* sound, const D3DVECTOR& at) const;
  void play_explosion(const D3DVECTOR& at) const;
  void stop_sound();
  // The motion of a kind 1 or 2 shot at the shooter's target, or false without one.
  bool aim_at_target(const D3DVECTOR& from, D3DVECTOR& motion);
};
