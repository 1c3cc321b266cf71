// A section of a town or castle wall, or a tower (item class 4). It blocks the walk area under its
// box while it stands; rams, stones, kegs and (in one scenario) explosive arrows wear it down
// through its damage stages. A line of kind 1 cross-fades to the next model, one of kind 3 shows a
// collapsing added model. A tower below half its hit points burns. A wall is never removed: it stays
// as a ruin.
#pragma once

#include <cstdint>
#include <vector>

#include "items/item.h"

class Actor;
struct Trigger;

class Wall final : public Item {
 public:
  static constexpr uint32_t BLOCK_SIZE = 45;
  static constexpr uint32_t EFFECT_MS = 5000;
  static constexpr int32_t NO_FIRE_SCENARIO = 4;  // towers never burn, explosive arrows hurt

  ~Wall() override;

  void deinit() override;
  void init(int16_t type) override;
  void process() override;
  void create_model() override;
  void release_model() override;
  void on_enter_world() override;
  void on_leave_world() override;
  bool is_removable() override { return false; }
  int on_trigger(int trigger_recno) override;
  Item* as_wall() override { return this; }
  int32_t structure_hit_points() const override { return hit_points; }
  // The item, then the wall's 45-byte block.
  int save(SaveWriter& w) const override;
  int load(SaveReader& r) override;
  void after_load() override;

  // 1 blocks, 0 frees the walk area under the type's box; the walk area's answer (0 without a box).
  int set_blocking(int block);
  // Builds the model of the part as the added actor.
  void create_added_actor(int32_t p);
  // Each takes the damage off the hit points and answers it.
  float melee_damage(int32_t unit);
  float missile_damage(int32_t unit);
  float keg_damage(int32_t item);
  // Hit points x 100 / maximum is below 50 for a tower outside the no-fire scenario.
  bool burns() const;

  void write_wall_block(std::vector<uint8_t>& out) const;
  // False for a damaged block.
  bool read_wall_block(const uint8_t in[BLOCK_SIZE]);

  int32_t reserved = 0;
  int32_t hit_points = 0;
  int32_t max_hit_points = 0;
  int32_t first_part_value = 0;
  Actor* fading_actor = nullptr;
  int32_t fading_part = 0;
  Actor* added_actor = nullptr;
  int32_t added_part = 0;
  int16_t added_idle = 0;
  int16_t blocked = 0;
  uint8_t invincible = 0;
  int32_t reserved_count = 0;

 private:
  void take_damage(float amount);
  // The stage step of a damaging hit, with its effects and sound at part 0.
  void damage_step(float damage);
  // Starts the fire effects in the empty slots (all when `refill`).
  void tower_fire(bool refill);
  void show_as_target(const Trigger& t);
  void drop_fading();
  void drop_added();
};
