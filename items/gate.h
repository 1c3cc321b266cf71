// A gate or door (item class 1). It opens and closes with its animations, blocks the walk area under
// it while closed, can need a key, and rams, KORLEM, stones, explosive arrows and kegs batter it
// down through its damage stages. It refuses to close while a siege weapon, a rider or a horse
// stands near it and asks again every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "items/item.h"

class Gate final : public Item {
 public:
  static constexpr uint32_t BLOCK_SIZE = 25;
  static constexpr float KEEP_OPEN_RADIUS = 300.0f;
  static constexpr uint32_t EFFECT_MS = 5000;
  static constexpr int32_t ANTI_PORTAL_MAX = 4096;  // a saved count above it is damage
  enum State : uint8_t { CLOSED = 0, OPEN = 1, CLOSING = 2, OPENING = 3, WAITING_TO_CLOSE = 4 };

  ~Gate() override;

  void deinit() override;
  void init(int16_t type) override;
  void process() override;
  void create_model() override;
  void on_enter_world() override;
  bool is_removable() override;
  int on_trigger(int trigger_recno) override;
  Item* as_gate() override { return this; }
  int8_t gate_state() const override { return int8_t(state); }
  int32_t structure_hit_points() const override { return hit_points; }
  // The item, then the gate's 25-byte block.
  int save(SaveWriter& w) const override;
  int load(SaveReader& r) override;
  void after_load() override;

  // 1 opens, 0 closes (or waits to close).
  void set_open(int open);
  // 1 blocks, 0 frees the walk area; answers 1 when it is in the asked state, 0 when blocking must
  // wait.
  int set_blocking(int block);
  // One damage stage step; 0 when the line's kind is not 0, 1 or 2.
  int on_damage(const D3DVECTOR& hit_point);
  // Each takes the damage off the hit points and answers it.
  float melee_damage(int32_t unit);
  float missile_damage(int32_t unit);
  float keg_damage(int32_t item);

  void write_gate_block(std::vector<uint8_t>& out) const;
  // False for a damaged block (a state, a flag or a count out of range).
  bool read_gate_block(const uint8_t in[BLOCK_SIZE]);

  int32_t hit_points = 0;
  int32_t max_hit_points = 0;
  int32_t reserved = 0;
  uint8_t needs_key = 0;
  uint8_t invincible = 0;
  uint8_t attacked = 0;
  uint8_t state = CLOSED;
  uint8_t final_state = CLOSED;
  std::vector<int32_t> anti_portals;  // indices in the world scene's anti-portal list

 private:
  void take_damage(float amount);
  void start_closing();
  void play_type_sound(int n);
  // Part 0 with no hit points left: the breaking sound, and the walk area freed.
  void check_broken();
  void show_as_target(const struct Trigger& t);
  // The walk-area selector of the type's usage; false for an unknown usage.
  bool selector(int& out) const;

  bool finished_ = false;  // deinit has applied the final state
};
