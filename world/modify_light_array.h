// The light modifiers of the scenario (global `modify_light_array`): each animates the linear
// attenuation of a group of lights, as a random flicker inside a swelling and fading envelope
// (mode 1) or a steady back-and-forth between two limits (mode 2). The scene loader makes them for
// the map's lights that name a mode and a group; items make one for the light they carry. A light
// points at its modifier's list through `Light::owner` and leaves it when deleted; a modifier
// left without lights is deleted by the next update.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/light.h"

class LightModifier {
 public:
  enum : int32_t { NONE = 0, RANDOM_ATTENUATION = 1, OSCILLATION = 2 };

  LightModifier() = default;
  ~LightModifier() { clear(); }
  LightModifier(const LightModifier&) = delete;
  LightModifier& operator=(const LightModifier&) = delete;

  void set_mode(int32_t m) { mode = m; }
  void set_range(float lower, float upper, float per_second) {
    lower_limit = lower;
    upper_limit = upper;
    rate = per_second;
  }
  void add_light(Light* light);
  // Light n (0-based) leaves the list; later ones move down.
  void remove_light(int n);
  void remove_light_ptr(Light* light);
  // Every light leaves; their links are cleared.
  void clear();
  int light_count() const { return static_cast<int>(lights_.size()); }
  // 1-based; null outside the list.
  Light* light(int n) const;

  // One logic tick at game time `now` (ms) with the frame's game time `frame_ms`. `draw` gives the
  // random numbers 0..1: first the share of a new phase's length (only when a phase starts), then
  // the flicker.
  void step(uint32_t now, int32_t frame_ms, float (*draw)());

  // The length of a new phase: the time to cross the limits at the rate, stretched by 0.875..1.375
  // with r1; 0 when the rate is 0 or the limits are equal.
  int32_t phase_length_for(float r1) const;

  int32_t mode = NONE;
  int32_t group = 0;
  int32_t direction = 1;
  float lower_limit = 0.0f, upper_limit = 0.0f;
  float rate = 0.0f;
  uint32_t phase_start = 0;
  int32_t phase_length = 0;

 private:
  void set_all(float attenuation);
  LightList lights_;
};

class ModifyLightArray {
 public:
  ModifyLightArray() = default;
  ModifyLightArray(const ModifyLightArray&) = delete;
  ModifyLightArray& operator=(const ModifyLightArray&) = delete;

  // 0 for "NONE", 1 for "RANDOM_ATTENUATION" (any case), 0 for anything else.
  static int32_t mode_by_name(const char* text);

  void init() { deinit(); }
  void deinit();
  // A new modifier in the most recently freed slot, else at the end; its record number.
  int add();
  void del(int recno);
  // 1-based; null for a free or out-of-range slot.
  LightModifier* operator[](int recno) const;
  bool is_deleted(int recno) const { return (*this)[recno] == nullptr; }
  int count() const { return static_cast<int>(slots_.size()); }
  // The modifier of the scene group, from the last record down; null when none.
  LightModifier* find_group(int32_t group) const;
  // One logic tick: every modifier steps; those without lights go.
  void update();

 private:
  std::vector<std::unique_ptr<LightModifier>> slots_;
  std::vector<int> free_;
};

extern ModifyLightArray modify_light_array;

// A map light that names a modifier mode and a group (0 or more) joins the group's modifier, made
// when the group has none; random attenuation spans the light's linear attenuation a as
// a - a x range .. a + a x range at `rate` per second.
void attach_light_modifier(Light* light, const char* mode_name, int32_t group, float range, float rate);

// The modifier of a light an item carries, of its own (no group); its record number. Random
// attenuation flickers about the light's own linear attenuation a (a x 0.75 .. a x 1.25 at a per
// second), never towards 0.
int add_item_light_modifier(Light* light, const char* mode_name);
