// The short-lived particle effects that animations, units and items start (global
// `animation_particle_effect_array`). Each effect is an instance of a particle script's template,
// drawn through an actor of its own in a scene sector, placed at a position or following an actor's
// frame; it starts after a delay, stops emitting at its expiry and is deleted once its last
// particle has died.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "world/particle_system.h"

class Actor;
struct AnimScrRecord;
class Camera;
class Frame;
class SceneSector;
class Unit;

class AnimationParticleEffect {
 public:
  enum : uint8_t { FREE = 0, FOLLOWS = 1, UPDATED_BY_ACTOR = 2 };
  // Bounding radius of the carrier actor's definition, about its origin.
  static constexpr float CARRIER_RADIUS = 200.0f;
  // An effect that is not seen is advanced only after this long (plus 100 ms per record number).
  static constexpr uint32_t HIDDEN_REFRESH_MS = 10000;

  AnimationParticleEffect() = default;
  ~AnimationParticleEffect() { deinit(); }
  AnimationParticleEffect(const AnimationParticleEffect&) = delete;
  AnimationParticleEffect& operator=(const AnimationParticleEffect&) = delete;

  // Starts at the game clock + delay; expires at the game clock + duration (never with 0). The
  // system is placed at base + the offset turned by the heading.
  void init(SceneSector* sector, ParticleEmitter* script, const float offset[3], const float base[3],
            uint8_t mode, float heading, uint32_t delay_ms, uint32_t duration_ms);
  // The effect of slot `slot` of an event script for the unit, from the particle script `script`:
  // it starts after the slot's delay and expires after its duration (at once for 0), placed at the
  // unit turned by its facing, and marks the unit's last surface effect.
  void init_from_script(const AnimScrRecord& r, SceneSector* sector, int slot, ParticleEmitter* script,
                        Unit& unit);
  // A fresh instance of the script with a carrier actor in the sector drawing its mesh.
  void set_emitter(ParticleEmitter* script, SceneSector* sector);
  // Follows the actor (its frame, or the actor's own with none); none detaches.
  void set_attachment(Actor* actor, Frame* frame);
  // The per-frame update against the camera (none: advance only); false once finished.
  bool update(Camera* camera);
  bool is_expired() const;
  void deinit();

  int16_t record = 0;
  float offset[3] = {0, 0, 0};
  float heading = 0;
  Actor* attached_actor = nullptr;
  Frame* attached_frame = nullptr;
  uint8_t attachment = FREE;
  uint32_t start_time = 0;
  uint32_t expiry_time = 0;
  uint32_t last_update = 0;
  ParticleEmitter system;

 private:
  // The expiry check: stops emitting, or deactivates the system when nothing is alive (false).
  bool check_expiry();
  void follow_attachment();
  // `update` with the camera's projection already up to date.
  bool advance(Camera* camera);
  bool carrier_seen(Camera& camera);

  // The camera plane that last hid the carrier, tried first.
  uint8_t hiding_plane_ = 0;
  // The carrier's world bounds, as it answers them: the definition's sphere centred on the system's
  // position when `bounds_on_position_`.
  bool bounds_on_position_ = false;
  float bounds_centre_[3] = {0, 0, 0};
  float bounds_radius_ = 0;

  friend class AnimationParticleEffectArray;
};

class AnimationParticleEffectArray {
 public:
  void init() {}
  void clear();
  // Answers the new effect's record number (1-based).
  int32_t add(SceneSector* sector, ParticleEmitter* script, const float offset[3], const float base[3],
              uint8_t mode, float heading, uint32_t delay_ms, uint32_t duration_ms);
  // The effect of one slot (0..5) of an event script for a unit, or none (0). A ground effect is
  // chosen by the ground under the unit ("<name>_mud.txt", "_snow.txt", "_other.txt"), and only
  // for the controlled unit, not oftener than the slot's interval, not below water, in rain or
  // snow, off the floor or on a flagged walk-area polygon.
  int32_t spawn_for_unit(const AnimScrRecord& r, SceneSector* sector, int slot, int32_t unit_recno);
  int32_t spawn_for_unit(const AnimScrRecord& r, SceneSector* sector, int slot, Unit& unit);
  // The particle script a ground effect of the slot takes on the unit's ground, 0 for none.
  static int32_t ground_effect_script(const AnimScrRecord& r, int slot, Unit& unit);
  void del(int32_t n);
  // The effect of record n, none when deleted or out of range.
  AnimationParticleEffect* operator[](int32_t n) const;
  bool is_deleted(int32_t n) const { return (*this)[n] == nullptr; }
  // The highest record number in use so far.
  int32_t count() const { return static_cast<int32_t>(slots_.size()); }
  int32_t live_count() const { return live_; }
  // Updates every effect that its actor does not update itself and deletes the finished ones.
  void process(Camera* camera);
  // Detaches and deletes every effect that follows the actor.
  void delete_attached_to(const Actor* actor);
  // Deletes every effect drawn in the sector (the sector is going).
  void delete_in_sector(const SceneSector* sector);
  // The effect of an animation event: at the origin, following the actor's frame (none: its own);
  // a looping one is updated by the actor. Answers the record number, 0 without a script.
  int32_t start_attached(ParticleEmitter* script, SceneSector* sector, uint32_t delay_ms, uint32_t expiry_ms,
                         uint8_t mode, Actor* actor, Frame* frame, bool looping);
  // Updates the effect of record n when it exists.
  void update_one(int32_t n, Camera* camera);
  // Deletes the effect of record n when it exists, detached first when it follows the actor.
  void delete_one(int32_t n, const Actor* actor);

 private:
  // Puts the effect into the first free slot and gives it that record number.
  int32_t store(std::unique_ptr<AnimationParticleEffect> effect);

  std::vector<std::unique_ptr<AnimationParticleEffect>> slots_;
  int32_t live_ = 0;
};

extern AnimationParticleEffectArray animation_particle_effect_array;
