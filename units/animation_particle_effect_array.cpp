/*
 * Runs particle effects that live for a while in a scene. Each is built from a particle script
 * with a start time, an expiry time, a position and a carrier actor, then stored in a slot whose
 * index plus one is its record number. The per-frame pass walks the slots from last to first,
 * starts effects whose delay has passed, moves those that follow an actor, steps them, and deletes
 * an effect when its step answers false. Effects marked as updated by their actor are skipped
 * there and are advanced through the single-record update instead. Emptied slots stay in the
 * vector, so other record numbers do not shift.
 */
#include "units/animation_particle_effect_array.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/math3d.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/byte_angle.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "physics/collision_object.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "units/anim_scr_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/particle_emitter_res.h"
#include "world/water_array.h"
#include "world/weather_system.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

AnimationParticleEffectArray animation_particle_effect_array;

namespace {

uint32_t game_now() {
  return frame_clock.game_ms;
}

// base + the offset turned by the heading (sine and cosine of a byte angle), z unturned.
D3DVECTOR placed(const float offset[3], const float base[3], float heading) {
  ByteAngle a;
  a.set_radians(heading);
  const float c = a.cos(), s = a.sin();
  // With a quarter turn (c = 0, s = 1), offset (100, 0, 5) on base (10, 20, 0) gives (10, 120, 5).
  return {base[0] + c * offset[0] - s * offset[1], base[1] + s * offset[0] + c * offset[1],
          base[2] + offset[2]};
}

}  // namespace

// ---- one effect ------------------------------------------------------------------------------

void AnimationParticleEffect::init(SceneSector* sector, ParticleEmitter* script, const float off[3],
                                   const float base[3], uint8_t mode, float angle, uint32_t delay_ms,
                                   uint32_t duration_ms) {
  const uint32_t now = game_now();
  start_time = now + delay_ms;
  // The duration counts from now, not from the delayed start: a delay of 500 and a duration of
  // 2000 leave 1500 ms of emission. A stored 0 is what is_expired reads as never.
  expiry_time = duration_ms ? now + duration_ms : 0;
  // Zero marks an effect that has not been stepped yet. advance then steps it whether it is seen
  // or not, and by the frame's length instead of the time since 0.
  last_update = 0;
  for (int i = 0; i < 3; ++i) offset[i] = off[i];
  // Must come before the placing below, which turns and moves the carrier that this call makes.
  set_emitter(script, sector);
  heading = angle;
  const D3DVECTOR at = placed(offset, base, heading);
  system.attach_mode = mode;
  system.heading = heading;
  if (mode != 0 && system.actor()) {
    system.actor()->set_heading(heading);
    system.actor()->set_position(at);
  }
  system.set_position(at.x, at.y, at.z);
  system.set_position(at.x, at.y, at.z);
}

void AnimationParticleEffect::init_from_script(const AnimScrRecord& r, SceneSector* sector, int slot,
                                               ParticleEmitter* script, Unit& unit) {
  const uint32_t now = game_now();
  start_time = now + uint32_t(r.start_delays[slot]);
  // A slot's duration always sets the expiry: 0 expires at once.
  expiry_time = now + uint32_t(r.durations[slot]);
  last_update = 0;
  for (int i = 0; i < 3; ++i) offset[i] = r.offsets[slot][i];
  set_emitter(script, sector);
  heading = unit.get_facing();
  // Stamped for the effect of any slot, not just a ground effect. spawn_for_unit measures the
  // minimum interval of the next ground effect from here.
  unit.surface_effect_time = now;
  D3DVECTOR base;
  unit.get_position(base);
  const float at_base[3] = {base.x, base.y, base.z};
  const D3DVECTOR at = placed(offset, at_base, heading);
  system.attach_mode = r.attach_modes[slot];
  system.heading = heading;
  if (system.attach_mode != 0 && system.actor()) {
    system.actor()->set_heading(heading);
    system.actor()->set_position(at);
  }
  system.set_position(at.x, at.y, at.z);
  system.set_position(at.x, at.y, at.z);
}

// The cached bounds are usable only when the carrier is attached to this system's own position
// array: the addresses are compared, not the coordinates. That address holds because effects
// cannot be copied and the array keeps them by pointer.
void AnimationParticleEffect::set_emitter(ParticleEmitter* script, SceneSector* sector) {
  Actor* carrier = start_carried_emitter(system, script, CARRIER_RADIUS);
  if (sector) sector->add_actor(carrier);
  // The carrier's bounds sit on the system's position; its definition and scale stay as made.
  bounds_on_position_ =
      carrier->attachment_mode == Actor::ATTACH_EMITTER && carrier->attachment == system.position();
  // The local sphere is kept so that carrier_seen can rebuild the world bounds by adding the
  // current position. The scale is folded into the radius here, so a later change of the carrier's
  // scale would need this cache refreshed.
  Sphere local;
  carrier->get_sphere(local, false);
  bounds_centre_[0] = local.centre.x;
  bounds_centre_[1] = local.centre.y;
  bounds_centre_[2] = local.centre.z;
  bounds_radius_ = local.radius * carrier->scale;
}

// Any parent of the carrier's frame is let go first, since attach mode 2 hangs that frame under
// the followed one. The attachment is then reset to FOLLOWS or FREE, which also wipes an
// UPDATED_BY_ACTOR mark.
void AnimationParticleEffect::set_attachment(Actor* actor, Frame* frame) {
  Actor* carrier = system.actor();
  if (carrier && carrier->get_frame() && carrier->get_frame()->parent) {
    carrier->get_frame()->detach();
    carrier->get_frame()->invalidate();
  }
  attached_actor = actor;
  attached_frame = actor ? frame : nullptr;
  attachment = actor ? FOLLOWS : FREE;
}

bool AnimationParticleEffect::is_expired() const {
  // The comparison is strict: an expiry of 5000 counts as expired from 5001 on.
  return expiry_time != 0 && expiry_time < game_now();
}

// Ends an effect in two stages. While particles are alive after the expiry, emission is stopped
// and the answer stays true, so the effect goes on being stepped. Once none is left the system is
// deactivated, and the false answer makes the pass delete the effect.
bool AnimationParticleEffect::check_expiry() {
  if (!is_expired()) return true;
  if (system.live_count() > 0) {
    system.stop_emitting();
    return true;
  }
  system.deactivate();
  return false;
}

void AnimationParticleEffect::follow_attachment() {
  // Needs attached_actor set, which advance tests before the call. The actor's own frame stands in
  // when no frame was given.
  Frame* f = attached_frame ? attached_frame : attached_actor->get_frame();
  Actor* carrier = system.actor();
  if (!f || !carrier) return;
  D3DVECTOR at;
  point_transform(at, D3DVECTOR{offset[0], offset[1], offset[2]}, *f->get_world_matrix());
  switch (system.attach_mode) {
    case 1:
    case 3:
    case 4:
      carrier->set_position(at);
      break;
    case 2:
      // In mode 2 the carrier's frame is a child of the followed frame, so its position is the
      // bare offset in the parent's space. The other following modes set the world position
      // instead.
      carrier->set_position(D3DVECTOR{offset[0], offset[1], offset[2]});
      if (carrier->get_frame()->parent != f) {
        carrier->get_frame()->set_parent(f);
        carrier->get_frame()->invalidate();
      }
      break;
    default:
      // Any other mode, 0 included, places the system once at the followed frame and then lets go.
      // The effect is FREE from here on, so the pass over the array advances it.
      set_attachment(nullptr, nullptr);
      break;
  }
  system.set_position(at.x, at.y, at.z);
  // attached_actor is tested again because the default case above clears it. The carrier changes
  // sector with the actor, leaving the old one before it joins the new one.
  if (attached_actor && attached_actor->sector && carrier->sector != attached_actor->sector) {
    if (carrier->sector) carrier->sector->remove_actor(carrier);
    attached_actor->sector->add_actor(carrier);
  }
}

bool AnimationParticleEffect::update(Camera* camera) {
  // A lone update refreshes the projection itself; the pass over all effects does so once and
  // calls advance directly.
  if (camera) camera->update_projection();
  return advance(camera);
}

namespace {

// Plane i of the camera: its clip planes, then its frustum.
const D3DXPLANE& camera_plane(const Camera& camera, int i) {
  // With a clip_count of 2, indices 0 and 1 are clip planes and 2 to 7 are the six frustum planes.
  return i < camera.clip_count ? camera.clip_planes[i] : camera.frustum[i - camera.clip_count];
}

// The sphere lies wholly behind one of the camera's planes, as `Camera::sphere_visible` answers 0.
// The plane that hid it last time is tried first and is remembered in `hint`.
bool behind_a_plane(const Camera& camera, const Sphere& s, uint8_t& hint) {
  const float margin = s.radius + 0.0f;
  const int planes = camera.clip_count + 6;
  // The hint is checked against the plane count because clip_count may have shrunk since it was
  // stored. With a radius of 200, a centre 150 behind the plane still reaches across it, while one
  // 201 behind is hidden.
  if (hint < planes && plane_distance(camera_plane(camera, hint), s.centre) < -margin) return true;
  for (int i = 0; i < planes; ++i)
    if (i != hint && plane_distance(camera_plane(camera, i), s.centre) < -margin) {
      hint = static_cast<uint8_t>(i);
      return true;
    }
  return false;
}

}  // namespace

// The carrier's answer to `SceneActor::check_visible` (type 1) with the camera's projection up to
// date: a sphere behind one of the camera's planes is not seen, and the full test runs only for the
// others.
bool AnimationParticleEffect::carrier_seen(Camera& camera) {
  // Expects a carrier; advance tests for one before calling.
  Actor* carrier = system.actor();
  Sphere bounds;
  if (bounds_on_position_) {
    const float* at = system.position();
    bounds.centre =
        D3DVECTOR{bounds_centre_[0], bounds_centre_[1], bounds_centre_[2]} + D3DVECTOR{at[0], at[1], at[2]};
    bounds.radius = bounds_radius_;
  } else {
    bounds = static_cast<SceneActor*>(carrier)->get_sphere(true);
  }
  if (behind_a_plane(camera, bounds, hiding_plane_)) {
    // check_visible is not reached on this path, so the flag is cleared here.
    carrier->visible = 0;
    return false;
  }
  return carrier->check_visible(camera, 1);
}

bool AnimationParticleEffect::advance(Camera* camera) {
  const uint32_t now = game_now();
  if (!system.is_active()) {
    // Before its start time the effect does nothing, and true keeps it in its slot.
    if (now < start_time) return true;
    system.set_active();
    system.restart();
  }
  // Checked before following, so a finished effect no longer touches the actor or its frame.
  if (!check_expiry()) return false;
  if (attachment != FREE && attached_actor) follow_attachment();

  const float frame_step = static_cast<float>(frame_clock.game_elapsed_ms) / 1000.0f;
  const float since_last = static_cast<float>(now - last_update) / 1000.0f;
  const bool seen = camera && system.actor() && carrier_seen(*camera);
  // An effect whose mesh is absent or has no vertices is stepped on each call, whether in view or
  // not.
  const bool empty = !system.mesh() || system.mesh()->vertex_count == 0;
  if (last_update == 0 || seen || empty) {
    // An effect with an expiry that comes back into view is stepped by the whole time since its
    // last step, so it catches up. A first step or an effect without expiry takes just the frame's
    // length.
    system.render_in_scene(last_update == 0 || expiry_time == 0 ? frame_step : since_last, camera);
    last_update = now;
  } else if (now - last_update > HIDDEN_REFRESH_MS + 100u * static_cast<uint32_t>(record)) {
    system.render_in_scene(expiry_time == 0 || is_expired() ? since_last : frame_step, nullptr);
    last_update = now;
  }
  // Checked again because the last particle may have died in this step.
  return check_expiry();
}

void AnimationParticleEffect::deinit() {
  // Detached before the system is freed, so the carrier's frame is not left under the followed
  // frame.
  set_attachment(nullptr, nullptr);
  system.free(false);
}

// ---- the array -------------------------------------------------------------------------------

void AnimationParticleEffectArray::clear() {
  // del empties slots without shrinking the vector, so the walk stays valid. Clearing the vector
  // afterwards makes numbering start at 1 again.
  for (int32_t n = count(); n >= 1; --n) del(n);
  slots_.clear();
  live_ = 0;
}

int32_t AnimationParticleEffectArray::add(SceneSector* sector, ParticleEmitter* script, const float offset[3],
                                          const float base[3], uint8_t mode, float heading, uint32_t delay_ms,
                                          uint32_t duration_ms) {
  auto effect = std::make_unique<AnimationParticleEffect>();
  effect->init(sector, script, offset, base, mode, heading, delay_ms, duration_ms);
  return store(std::move(effect));
}

int32_t AnimationParticleEffectArray::store(std::unique_ptr<AnimationParticleEffect> effect) {
  // The lowest free slot is reused: with records 1 and 3 in use, the next effect becomes 2. A
  // number kept after its effect was deleted may therefore name a different effect later.
  size_t slot = 0;
  while (slot < slots_.size() && slots_[slot]) ++slot;
  if (slot == slots_.size()) slots_.emplace_back();
  effect->record = static_cast<int16_t>(slot + 1);
  slots_[slot] = std::move(effect);
  ++live_;
  return static_cast<int32_t>(slot + 1);
}

namespace {

// A collision body more than half a metre above its floor, or on a walk-area polygon that carries
// a name, raises no dust. The name is the flag the walk area loads with its polygons: it marks the
// polygons that stand for an item's surface.
bool body_blocks_ground_effect(const Actor* actor) {
  if (!actor || !actor->collision) return false;
  const CollisionObject* body = physis_sys.get(actor->collision);
  if (!body) return false;
  const float height = body->position_in_world().z / UNITS_PER_METRE;
  // With the floor at 2 m, a body at 2.4 m passes and one at 2.6 m is blocked.
  if (height > body->current.floor_height / UNITS_PER_METRE + 0.5f) return true;
  const PathSpace* space = body->current.path_space;
  const PathPolygon* polygon =
      space && body->current.polygon ? space->polygon(body->current.polygon) : nullptr;
  return polygon && polygon->name != 0;
}

bool contains(const char* text, const char* part) {
  return std::strstr(text, part) != nullptr;
}

}  // namespace

int32_t AnimationParticleEffectArray::ground_effect_script(const AnimScrRecord& r, int slot, Unit& unit) {
  D3DVECTOR at;
  unit.get_position(at);
  WorldScene* scene = nullptr;
  SceneSector* sector = nullptr;
  if (!unit.world || !unit.world->locate(scene, sector, at) || !scene) return 0;
  const char* material = scene->ground_material(at.x, at.y);
  if (!material || Misc::equal_nocase(material, "none")) return 0;
  // Mud before snow, as a material may name both.
  std::string lower = material;
  // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
  // have.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const char* kind = contains(lower.c_str(), "mud")    ? "mud"
                     : contains(lower.c_str(), "snow") ? "snow"
                                                       : "other";
  // An effect name "step" on a material "Wet_Mud" gives "step_mud.txt".
  const std::string name = std::string(r.effect_names[slot]) + "_" + kind + ".txt";
  return particle_emitter_res.find(name.c_str(), true);
}

int32_t AnimationParticleEffectArray::spawn_for_unit(const AnimScrRecord& r, SceneSector* sector, int slot,
                                                     int32_t unit_recno) {
  Unit* unit = unit_array[unit_recno];
  return unit ? spawn_for_unit(r, sector, slot, *unit) : 0;
}

int32_t AnimationParticleEffectArray::spawn_for_unit(const AnimScrRecord& r, SceneSector* sector, int slot,
                                                     Unit& unit) {
  if (slot < 0 || slot >= AnimScrRecord::SLOTS) return 0;
  const uint32_t now = game_now();
  // The script found when the record's effects were loaded; a ground effect replaces it below.
  int32_t script = r.effect_emitters[slot];
  if (r.ground_effect) {
    // With the last effect at 1000 and an interval of 300, a call at 1299 is refused and one at
    // 1300 passes. Refused calls leave the stamp alone, so they do not lengthen the wait.
    if (now - unit.surface_effect_time < uint32_t(r.min_intervals[slot])) return 0;
    D3DVECTOR at;
    unit.get_position(at);
    const WaterRegion* water = water_array.find_region(at, 0);
    if (water && at.z < water->box.min.z) return 0;
    if (unit.recno != world_imports.controlled_unit() || weather_system.is_active(WeatherSystem::RAIN) ||
        weather_system.is_active(WeatherSystem::SNOW))
      return 0;
    // Done after the tests above, so an effect they refuse costs no ground or script lookup.
    script = ground_effect_script(r, slot, unit);
    if (!script) return 0;
    if (body_blocks_ground_effect(unit.actor)) return 0;
  }
  ParticleEmitter* emitter = particle_emitter_res[script];
  if (!emitter) return 0;
  auto effect = std::make_unique<AnimationParticleEffect>();
  effect->init_from_script(r, sector, slot, emitter, unit);
  return store(std::move(effect));
}

void AnimationParticleEffectArray::del(int32_t n) {
  // An empty slot is ignored like an out-of-range number, so deleting a record twice does not
  // lower the live count twice.
  if (n < 1 || n > count() || !slots_[static_cast<size_t>(n - 1)]) return;
  // Reset the slot before the effect goes, so that nothing it deletes finds it half freed.
  std::unique_ptr<AnimationParticleEffect> gone = std::move(slots_[static_cast<size_t>(n - 1)]);
  --live_;
  gone.reset();
}

AnimationParticleEffect* AnimationParticleEffectArray::operator[](int32_t n) const {
  if (n < 1 || n > count()) return nullptr;
  // The array keeps ownership; the pointer is good until the record is deleted or the array
  // cleared.
  return slots_[static_cast<size_t>(n - 1)].get();
}

void AnimationParticleEffectArray::process(Camera* camera) {
  // The projection is brought up to date once for the whole pass; nothing here moves the camera.
  // The scene's occluders in view hide effects too: culled for the pass, reset after it, as the
  // drawing culls its own.
  Scene* scene = camera ? camera->scene : nullptr;
  if (camera) camera->update_projection();
  if (scene) scene->cull_anti_portals(*camera);
  for (int32_t n = count(); n >= 1; --n) {
    AnimationParticleEffect* e = slots_[static_cast<size_t>(n - 1)].get();
    if (!e || e->attachment == AnimationParticleEffect::UPDATED_BY_ACTOR) continue;
    if (!e->advance(camera)) del(n);
  }
  if (scene) scene->reset_visible_anti_portals();
}

// Effects hold plain pointers to the actor and its frame, so this has to run before either goes.
// Both FOLLOWS and UPDATED_BY_ACTOR effects match.
void AnimationParticleEffectArray::delete_attached_to(const Actor* actor) {
  if (!actor) return;
  for (int32_t n = count(); n >= 1; --n) {
    AnimationParticleEffect* e = (*this)[n];
    if (!e || e->attached_actor != actor) continue;
    e->set_attachment(nullptr, nullptr);
    del(n);
  }
}

void AnimationParticleEffectArray::delete_in_sector(const SceneSector* sector) {
  if (!sector) return;
  for (int32_t n = count(); n >= 1; --n) {
    AnimationParticleEffect* e = (*this)[n];
    // The sector is read from the carrier, so a following effect counts in the sector it last
    // moved to with its actor.
    if (e && e->system.actor() && e->system.actor()->sector == sector) del(n);
  }
}

int32_t AnimationParticleEffectArray::start_attached(ParticleEmitter* script, SceneSector* sector,
                                                     uint32_t delay_ms, uint32_t expiry_ms, uint8_t mode,
                                                     Actor* actor, Frame* frame, bool looping) {
  if (!script) return 0;
  const float zero[3] = {0, 0, 0};
  const int32_t n = add(sector, script, zero, zero, mode, 0.0f, delay_ms, expiry_ms);
  AnimationParticleEffect* e = (*this)[n];
  e->set_attachment(actor, frame);
  // Set after set_attachment, which would overwrite the mark with FOLLOWS.
  if (looping) e->attachment = AnimationParticleEffect::UPDATED_BY_ACTOR;
  return n;
}

void AnimationParticleEffectArray::update_one(int32_t n, Camera* camera) {
  // The answer is dropped: unlike in the pass, a finished effect keeps its slot until a separate
  // delete.
  if (AnimationParticleEffect* e = (*this)[n]) e->update(camera);
}

void AnimationParticleEffectArray::delete_one(int32_t n, const Actor* actor) {
  AnimationParticleEffect* e = (*this)[n];
  if (!e) return;
  if (e->attached_actor == actor) e->set_attachment(nullptr, nullptr);
  del(n);
}
