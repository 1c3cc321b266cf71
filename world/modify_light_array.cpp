/*
 * Makes lights flicker or swing by changing attenuation[1] every tick between two limits. A
 * LightModifier holds the lights that change together; ModifyLightArray keeps the modifiers in
 * numbered slots, steps them from the frame clock and deletes those that have run out of lights.
 * The two functions at the end attach a light, either to a modifier shared by its group or to one
 * of its own.
 */
#include "world/modify_light_array.h"

#include <algorithm>
#include <cmath>

#include "foundation/frame_clock.h"
#include "foundation/misc.h"

ModifyLightArray modify_light_array;

namespace {

float draw_unit() {
  return misc_2.random_unit_closed();
}

}  // namespace

void LightModifier::add_light(Light* light) {
  if (!light) return;
  lights_.push_back(light);
  // Holds the address of this list, so the modifier must not move while it has lights; the array
  // keeps each one behind a unique_ptr for its whole life.
  light->owner = &lights_;
}

// n is 0-based here, while light() counts from 1. The owner is cleared only if it still names this
// list, since another modifier may have taken the light over.
void LightModifier::remove_light(int n) {
  if (n < 0 || n >= light_count()) return;
  Light* light = lights_[static_cast<size_t>(n)];
  if (light->owner == &lights_) light->owner = nullptr;
  lights_.erase(lights_.begin() + n);
}

void LightModifier::remove_light_ptr(Light* light) {
  for (int n = light_count() - 1; n >= 0; --n)
    if (lights_[static_cast<size_t>(n)] == light) {
      remove_light(n);
      return;
    }
}

void LightModifier::clear() {
  for (Light* light : lights_)
    if (light->owner == &lights_) light->owner = nullptr;
  lights_.clear();
  lights_.shrink_to_fit();
}

Light* LightModifier::light(int n) const {
  return n >= 1 && n <= light_count() ? lights_[static_cast<size_t>(n - 1)] : nullptr;
}

// Gives milliseconds, varied by the draw. Limits 8 and 12 at rate 10 make 4 * 1000 / 10 = 400; a
// draw of 0 gives 350, 0.25 gives 400 and 1 gives 550.
int32_t LightModifier::phase_length_for(float r1) const {
  // A rate of 0 would never cross the limits, equal limits need no time: no phase length.
  if (!(rate > 0.0f) && !(rate < 0.0f)) return 0;
  const double span = static_cast<double>(upper_limit) - lower_limit;
  const double raw = span * 1000.0 / rate;
  if (!std::isfinite(raw)) return 0;
  // The bound leaves room for the variation: for draws from 0 to 1 the result is at most 1.375e9,
  // which fits an int32_t.
  const double length = std::trunc(std::clamp(raw, -1e9, 1e9));
  return static_cast<int32_t>(std::trunc((static_cast<double>(r1) - 0.25) * 0.5 * length + length));
}

void LightModifier::set_all(float attenuation) {
  for (Light* light : lights_) {
    light->attenuation[1] = attenuation;
    light->invalidate();
  }
}

void LightModifier::step(uint32_t now, int32_t frame_ms, float (*draw)()) {
  if (lights_.empty()) return;
  if (mode == RANDOM_ATTENUATION) {
    const float span = upper_limit - lower_limit;
    // A phase_start of 0 means no phase has begun yet.
    bool new_phase = phase_start == 0;
    double t = 0.0;
    if (!new_phase) {
      // t rises from 0 to 1 while direction is 1 and falls from 1 to 0 while it is -1, so the
      // flicker swells and dies away in turn.
      const int64_t elapsed = direction > 0 ? int64_t(now) - int64_t(phase_start)
                                            : int64_t(phase_start) + phase_length - int64_t(now);
      // A phase of length 0 is over at once: the envelope turns every tick.
      t = phase_length != 0 ? double(elapsed) / phase_length : (direction > 0 ? 1.0 : 0.0);
    }
    float amount = 0.0f;
    if (new_phase || t <= 0.0) {
      direction = 1;
      phase_start = now;
      phase_length = phase_length_for(draw());
    } else if (t >= 1.0) {
      amount = span;
      direction = -1;
      phase_start = now;
      phase_length = phase_length_for(draw());
    } else {
      // The fourth power keeps the flicker faint for much of the phase: at t = 0.5 it is a
      // sixteenth of the span.
      amount = static_cast<float>(span * t * t * t * t);
    }
    // Draws below one half fall under the lower limit and are clamped to it. With limits 8 and 12
    // and an amount of 4, a draw of 0.9 gives 9.6, and 0.3 gives 7.2, raised to 8.
    const double value = lower_limit + (static_cast<double>(draw()) - 0.5) * amount;
    set_all(static_cast<float>(Misc::clamp_double(value, lower_limit, upper_limit)));
  } else if (mode == OSCILLATION) {
    const float first = lights_.front()->attenuation[1];
    // The first light sets the direction for all. Exact comparison works because the clamp below
    // lands on the limit itself.
    if (first == lower_limit) direction = 1;
    if (first == upper_limit) direction = -1;
    const float move = static_cast<float>(frame_ms) * rate / 1000.0f * static_cast<float>(direction);
    for (Light* light : lights_) {
      light->attenuation[1] =
          static_cast<float>(Misc::clamp_double(light->attenuation[1] + move, lower_limit, upper_limit));
      light->invalidate();
    }
  }
}

int32_t ModifyLightArray::mode_by_name(const char* text) {
  if (!text) return LightModifier::NONE;
  if (Misc::equal_nocase(text, "RANDOM_ATTENUATION")) return LightModifier::RANDOM_ATTENUATION;
  return LightModifier::NONE;
}

void ModifyLightArray::deinit() {
  slots_.clear();
  free_.clear();
}

int ModifyLightArray::add() {
  // Reusing a freed slot keeps the numbers of the living modifiers unchanged.
  if (!free_.empty()) {
    const int recno = free_.back();
    free_.pop_back();
    slots_[static_cast<size_t>(recno - 1)] = std::make_unique<LightModifier>();
    return recno;
  }
  slots_.push_back(std::make_unique<LightModifier>());
  return count();
}

void ModifyLightArray::del(int recno) {
  // An empty slot is refused, so a number can't enter the free list twice and be given out to two
  // owners.
  if (!(*this)[recno]) return;
  slots_[static_cast<size_t>(recno - 1)].reset();
  free_.push_back(recno);
}

LightModifier* ModifyLightArray::operator[](int recno) const {
  return recno >= 1 && recno <= count() ? slots_[static_cast<size_t>(recno - 1)].get() : nullptr;
}

LightModifier* ModifyLightArray::find_group(int32_t group) const {
  for (int n = count(); n >= 1; --n)
    if (LightModifier* m = (*this)[n]; m && m->group == group) return m;
  return nullptr;
}

void ModifyLightArray::update() {
  for (int n = count(); n >= 1; --n) {
    LightModifier* m = (*this)[n];
    if (!m) continue;
    m->step(frame_clock.game_ms, frame_clock.game_elapsed_ms, draw_unit);
    // Deleting empties the slot without shifting the others, so the loop's numbering stays valid.
    if (m->light_count() == 0) del(n);
  }
}

// A later light of the same group replaces the mode and, for random attenuation, the limits of the
// whole group. An attenuation of 0.02 with range 0.5 gives limits 0.01 and 0.03. In that mode
// light must not be null.
void attach_light_modifier(Light* light, const char* mode_name, int32_t group, float range, float rate) {
  LightModifier* m = modify_light_array.find_group(group);
  if (!m) m = modify_light_array[modify_light_array.add()];
  const int32_t mode = ModifyLightArray::mode_by_name(mode_name);
  m->set_mode(mode);
  m->add_light(light);
  m->group = group;
  if (mode == LightModifier::RANDOM_ATTENUATION) {
    const float a = light->attenuation[1];
    m->set_range(a - a * range, a + a * range, rate);
  }
}

int add_item_light_modifier(Light* light, const char* mode_name) {
  const int recno = modify_light_array.add();
  LightModifier* m = modify_light_array[recno];
  const int32_t mode = ModifyLightArray::mode_by_name(mode_name);
  m->set_mode(mode);
  m->add_light(light);
  if (mode == LightModifier::RANDOM_ATTENUATION && light) {
    const float a = light->attenuation[1];
    // A quarter either side with the attenuation as rate makes the base phase 500 ms for any
    // positive value, since the span is half the rate.
    m->set_range(a * 0.75f, a * 1.25f, a);
  }
  return recno;
}
