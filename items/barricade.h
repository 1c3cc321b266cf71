// Destructible obstacles with hit points that step down through their damage stages and go once
// broken. A barricade (item class 2) blocks the walk area under its box while it stands; stones,
// explosive arrows, kegs and KORLEM's blows break it. A blast obstacle (class 3, in its own file)
// yields only to kegs.
#pragma once

#include <cstdint>
#include <vector>

#include "items/item.h"

class SaveReader;
struct Trigger;

// The hit points both obstacles add after the item: current, maximum and a reserved word.
struct ObstacleHitPoints {
  static constexpr uint32_t BLOCK_SIZE = 12;
  static constexpr uint32_t EFFECT_MS = 5000;

  int32_t hit_points = 0;
  int32_t max_hit_points = 0;
  int32_t reserved = 0;

  void init(const Item& item);
  // Takes the damage off (truncated, at least 0).
  void take(float damage);
  // The step of a damaging hit from part p > 0 when the hit points reach the line's value: kinds 0
  // and 2 play the line's animation and fade the actor at -0.2; kind 1 changes the part. False when
  // the line's kind ends the hit.
  bool step(Item& item) const;
  // Part 0, parts in the type, no hit points, and the last animation and fade over.
  bool removable(Item& item) const;
  // Emitters 3 and 4 (those with scripts) at the item, attached, for 5 s.
  static void hit_effects(Item& item);
  // The unit's weapon damage and ranged weapon damage halved; the keg's damage.
  static float melee(int32_t unit);
  static float missile(int32_t unit);
  static float keg(int32_t item);

  void write(std::vector<uint8_t>& out) const;
  // Reads the block after the item's; refuses a damaged one naming the item.
  int read(SaveReader& r, const Item& item, int got);
};

class Barricade final : public Item {
 public:
  ~Barricade() override;

  void deinit() override;
  void init(int16_t type) override;
  void create_model() override;
  bool is_removable() override { return stats.removable(*this); }
  int on_trigger(int trigger_recno) override;
  Item* as_barricade() override { return this; }
  int save(SaveWriter& w) const override;
  int load(SaveReader& r) override;

  // 1 blocks, 0 frees the walk area under the type's box; the walk area's answer.
  int set_blocking(int block);

  ObstacleHitPoints stats;

 private:
  void damaged(float damage, const Trigger& t);
  bool finished_ = false;  // deinit has freed the walk area
};
