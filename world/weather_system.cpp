/*
 * Keeps three particle systems near the player's unit and runs a list of timed lightning bolts.
 * process_weather is the tick that moves the falling kinds, ends flashes and removes old bolts.
 * Rain is the source of the bolts: update calls thunder, which queues them with start times from
 * the game clock onwards, draw_bolts shows those whose time has come and begins a flash, and
 * update_thunder ends it. The display gamma is shared, so one bolt at a time holds it and has to
 * give the saved value back however it goes.
 */
#include "world/weather_system.h"

#include <cmath>
#include <string>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/render_device.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/scene_sprite.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "media/sound_man.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "world/particle_emitter_res.h"
#include "world/water_array.h"
#include "world/weather_settings.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

WeatherSystem weather_system;

namespace {

constexpr int COMMAND_MODE = 4;
constexpr float HERO_RAISE = 250.0f;
constexpr float NO_HERO_RAISE = 50.0f;
constexpr float CARRIER_RADIUS = 200.0f;
constexpr float THUNDER_CHANCE = 0.999f;
constexpr uint32_t SPLASH_MATERIAL_FLAG = 0x10;
constexpr uint32_t BOLT_PRESET = 17;
constexpr uint32_t BOLT_FLAGS = 256;
constexpr int8_t UNLIT_FORMAT = 4;

uint32_t now_ms() {
  return frame_clock.game_ms;
}

void restore_gamma(float gamma) {
  render_device.set_gamma(gamma);
  render_device.apply_gamma();
}

// The variation factor of the lightning settings: 1 - LG_V / 2 .. 1 + LG_V / 2.
float variation() {
  // With LG_V at 0.4 the factor lies between 0.8 and 1.2; with 0 it is 1.
  const float v = lightning_settings.LG_V;
  return misc_2.random_float(1.0f - v / 2.0f, 1.0f + v / 2.0f);
}

// An actor stands in one sector at a time, so it is taken out of the old one before it joins the
// new. Nothing happens when it is there already, which lets update call this every tick.
void move_to_sector(Actor* actor, SceneSector* sector) {
  if (!actor || !sector || actor->sector == sector) return;
  if (actor->sector) actor->sector->remove_actor(actor);
  sector->add_actor(actor);
}

void leave_sector(Actor* actor) {
  if (actor && actor->sector) actor->sector->remove_actor(actor);
}

}  // namespace

bool point_in_place(const D3DVECTOR& point, const IndoorPlace& place) {
  D3DVECTOR p = point;
  if (place.angle != 0.0f) {
    // Into the place's frame: back from its position, then turned back by its angle.
    const float dx = point.x - place.position.x, dy = point.y - place.position.y;
    // Turning back by the angle is a rotation by its negative: for a quarter turn c is 0 and s is
    // 1, and an offset of (0, 5) becomes (5, 0) in the place's frame.
    const float c = std::cos(place.angle), s = std::sin(place.angle);
    p = D3DVECTOR{dx * c + dy * s, -dx * s + dy * c, point.z - place.position.z};
  }
  return place.box.contains(p);
}

void LightningBolt::free() {
  if (sprite) {
    sprite->destroy(0);
    delete sprite;
    sprite = nullptr;
  }
  // A bolt can go in mid-flash, by reset or when its end comes before flash_end; without this the
  // display would stay at the flash's gamma.
  if (flashing) restore_gamma(saved_gamma);
  start = end = 0;
  // Cleared so that a second free, such as the destructor's after an explicit call, does not set
  // the gamma again.
  flashing = 0;
}

// ---- the particle systems ----------------------------------------------------------------------

void WeatherSystem::make_system(ParticleEmitter& system, const char* script) {
  start_carried_emitter(system, particle_emitter_res[particle_emitter_res.find(script, true)],
                        CARRIER_RADIUS);
  system.set_active();
  system.attach_mode = 0;
}

void WeatherSystem::free_system(ParticleEmitter& system, int flag) {
  // The actor leaves its sector before the system is freed, so that the sector is not left holding
  // it.
  leave_sector(system.actor());
  system.free(flag != 0);
}

void WeatherSystem::create(int) {
  if (created_) return;
  make_system(rain_, "rain.txt");
  const std::string snow = "snow" + std::to_string(snow_script_) + ".txt";
  make_system(snow_, snow.c_str());
  make_system(splash_, "ripple.txt");
  created_ = 1;
}

void WeatherSystem::start(int kind) {
  // The check keeps kind inside active_, whose slot 0 goes unused since the kinds begin at 1.
  if (kind < RAIN || kind > SNOW) return;
  active_[kind] = 1;
  // Before create only the flag is kept; update does nothing for a kind until the systems exist.
  if (!created_) return;
  if (kind == RAIN) rain_.restart();
  if (kind == SNOW) snow_.restart();
}

void WeatherSystem::stop(int kind) {
  if (kind < RAIN || kind > SNOW) return;
  active_[kind] = 0;
  stop_emitters(kind);
}

void WeatherSystem::stop_emitters(int kind) {
  if (!created_) return;
  // Kind 0 means both kinds here, and the splash rings go with the rain.
  if (kind == 0 || kind == RAIN) {
    rain_.reset();
    splash_.reset();
  }
  if (kind == 0 || kind == SNOW) snow_.reset();
}

void WeatherSystem::reset(int flag) {
  // Destroying the bolts also restores the gamma if one was flashing, so this comes before the
  // early return.
  bolts_.clear();
  if (!created_) {
    active_[RAIN] = active_[SNOW] = 0;
    return;
  }
  detach_all();
  stop_emitters(0);
  free_system(rain_, flag);
  free_system(snow_, flag);
  free_system(splash_, flag);
  active_[RAIN] = active_[SNOW] = 0;
  created_ = 0;
}

bool WeatherSystem::is_active(int kind) const {
  if (kind == 0) return active_[RAIN] || active_[SNOW];
  return kind >= RAIN && kind <= SNOW && active_[kind];
}

void WeatherSystem::detach_all() {
  leave_sector(rain_.actor());
  leave_sector(snow_.actor());
  leave_sector(splash_.actor());
}

bool WeatherSystem::in_scene(const WorldScene& scene) const {
  for (const ParticleEmitter* system : {&rain_, &snow_, &splash_})
    if (const Actor* a = system->actor(); a && scene.holds_sector(a->sector)) return true;
  return false;
}

void WeatherSystem::update_emitters() {
  if (!is_active(RAIN)) {
    leave_sector(rain_.actor());
    leave_sector(splash_.actor());
  }
  if (!is_active(SNOW)) leave_sector(snow_.actor());
}

int WeatherSystem::live_particles(int kind) const {
  if (kind == RAIN) return rain_.actor() ? rain_.live_count() : splash_.live_count();
  if (kind == SNOW) return snow_.live_count();
  return 0;
}

void WeatherSystem::update(float dt, Camera& camera, int kind) {
  const bool overview = engine_imports.control_mode() == COMMAND_MODE || engine_imports.cut_scene_active();
  D3DVECTOR p = camera.eye_position();
  WeatherHero hero;
  const bool has_hero = world_imports.weather_hero(world_imports.controlled_unit(), hero);
  if (!overview) {
    if (!has_hero) {
      p.z += NO_HERO_RAISE;
    } else {
      p = hero.position;
      // A floor at 100 puts p.z at 350 whatever the unit's own height. The snow branch takes the
      // same raise off again and so starts at 100.
      p.z = (hero.has_floor ? hero.floor_z : hero.position.z) + HERO_RAISE;
    }
  }
  // Being indoors counts only in the unit's own view: an overview or a missing unit is treated as
  // outdoors.
  const bool outdoors = !(has_hero && !overview && world_imports.hero_indoors(hero.position));
  SceneSector* sector = has_hero && hero.body ? hero.body->sector : nullptr;

  if (kind == RAIN && created_) {
    Actor* carrier = rain_.actor();
    if (has_hero && hero.body && outdoors) {
      move_to_sector(carrier, sector);
      rain_.set_position(p.x, p.y, p.z);
      rain_.render_in_scene(dt, &camera);
      // Drawn once per rain tick, so how often a series of bolts comes depends on the tick rate.
      if (misc_2.random_unit_closed() > THUNDER_CHANCE) thunder(misc_2.random_int(2, 5));
      D3DVECTOR q = hero.position;
      const WaterRegion* region = water_array.find_region(q, 0);
      if (region && region->ripple) {
        q.z = region->box.max.z + 0.1f;
        splash_.restart();
        move_to_sector(splash_.actor(), sector);
        splash_.set_position(q.x, q.y, q.z);
      } else {
        splash_.stop_emitting();
      }
      splash_.render_in_scene(dt, &camera);
      // Setting the flag again every tick changes nothing where it is set, and it reaches
      // materials the mesh has gained since.
      if (Plane* mesh = splash_.mesh())
        for (int32_t m = 0; m < mesh->material_count; ++m)
          mesh->materials[m].state_d |= int32_t(SPLASH_MATERIAL_FLAG);
    }
    // Indoors the rain is neither moved nor stepped, just hidden, so it carries on from its last
    // state when the unit comes out.
    if (carrier) carrier->set_visible(outdoors ? 1 : 0);
  } else if (kind == SNOW && created_) {
    Actor* carrier = snow_.actor();
    if (has_hero && hero.body && outdoors) move_to_sector(carrier, sector);
    if (outdoors) {
      if (carrier) carrier->set_visible(1);
      p.z -= HERO_RAISE;
      snow_.set_position(p.x, p.y, p.z);
      snow_.render_in_scene(dt, &camera);
    } else if (carrier) {
      carrier->set_visible(0);
    }
  }
}

// ---- lightning -----------------------------------------------------------------------------------

void WeatherSystem::thunder(int count) {
  // The whole series is made at once, placed by the present camera; only the start times lie
  // ahead. A bolt ending at 1500 followed by a pause of 300 has the next one start at 1800.
  uint32_t t = now_ms();
  for (int i = 0; i < count; ++i) {
    LightningBolt* b = create_bolt(t);
    const float pause = static_cast<float>(lightning_settings.LG_ITV) * variation();
    // A negative pause becomes 0 first, since casting a negative float to an unsigned type is
    // undefined.
    t = b->end + static_cast<uint32_t>(pause > 0.0f ? pause : 0.0f);
  }
}

LightningBolt* WeatherSystem::create_bolt(uint32_t start) {
  int n;
  // Draws again until the number differs from the last one, so two bolts in a row never share a
  // texture. last_texture_ starts at 0, which leaves the first draw free.
  do n = misc_2.random_int(1, 4);
  while (n == last_texture_);
  last_texture_ = n;
  const std::string texture = "thunder0" + std::to_string(n);
  // One factor serves size, distance, height and both durations, so a bolt that comes out larger
  // also lasts longer.
  const float e = variation();
  float tw = 0.0f, th = 0.0f;
  if (Texture* t = texture_array.get_texture(texture.c_str(), Texture::TWO_D, 0)) {
    tw = static_cast<float>(t->width);
    th = static_cast<float>(t->height);
    // Only the size is needed here, so the reference taken by get_texture is given back. Without a
    // texture the sprite's size stays 0.
    texture_array.release(t);
  }
  const LightningSettings& s = lightning_settings;
  Camera& camera = main_camera;
  const CameraView& view = camera.current_view();
  const D3DMATRIX& world = camera.get_world_matrix();
  const D3DVECTOR forward{world.m[2][0], world.m[2][1], world.m[2][2]};
  const D3DVECTOR right{world.m[0][0], world.m[0][1], world.m[0][2]};
  // The eye is found by going back from the target along the view direction by the view distance.
  const D3DVECTOR eye{view.target.x - forward.x * view.distance, view.target.y - forward.y * view.distance,
                      view.target.z - forward.z * view.distance};
  const float ahead = static_cast<float>(s.LG_MND) + static_cast<float>(s.LG_R) * e;
  D3DVECTOR point{eye.x + forward.x * ahead, eye.y + forward.y * ahead, eye.z + forward.z * ahead};
  const float side = misc_2.random_int(0, 1) ? 1.0f : -1.0f;
  // The upper bound is held at 1 or more so that the range stays valid when LG_R is 0.
  const float sideways = side * static_cast<float>(misc_2.random_int(1, s.LG_R > 1 ? s.LG_R : 1));
  point.x += right.x * sideways;
  point.y += right.y * sideways;
  point.z = static_cast<float>(s.LG_MNH) + view.target.z + static_cast<float>(s.LG_MXH - s.LG_MNH) * e;

  auto bolt = std::make_unique<LightningBolt>();
  SpriteDesc desc;
  desc.texture = texture.c_str();
  desc.position = point;
  desc.width = tw * e * 0.5f;
  desc.height = th * e * 0.5f;
  desc.orientation = 2;
  desc.preset = BOLT_PRESET;
  desc.stage_mode = 1;
  desc.pass = 2;
  bolt->sprite = world_imports.create_effect_sprite(desc);
  if (bolt->sprite)
    if (SceneMesh* mesh = bolt->sprite->plane()) {
      mesh->set_material_flags(BOLT_FLAGS);
      if (auto* plane = dynamic_cast<Plane*>(mesh)) plane->convert_vertex_format(UNLIT_FORMAT);
      mesh->mark_changed(0xFFFFFFFFu);
    }
  bolt->start = start;
  // fmax keeps the duration from being negative ahead of the unsigned cast. With LG_T at 400 and e
  // at 1.1 the bolt ends about 440 ms after its start.
  bolt->end = start + static_cast<uint32_t>(std::fmax(0.0f, static_cast<float>(s.LG_T) * e));
  bolt->flash_end = start + static_cast<uint32_t>(std::fmax(0.0f, static_cast<float>(s.LG_LT) * e));
  bolts_.push_back(std::move(bolt));
  // The list owns the bolt; the pointer returned is good until the bolt is removed.
  return bolts_.back().get();
}

LightningBolt* WeatherSystem::flashing_bolt() const {
  for (size_t i = bolts_.size(); i-- > 0;)
    if (bolts_[i]->flashing) return bolts_[i].get();
  return nullptr;
}

void WeatherSystem::draw_bolts(Camera& camera) {
  const uint32_t now = now_ms();
  for (size_t i = bolts_.size(); i-- > 0;) {
    LightningBolt& b = *bolts_[i];
    if (now < b.start) continue;
    if (b.sprite) {
      b.sprite->update(camera);
      if (SceneMesh* mesh = b.sprite->plane()) mesh->render(camera, 2, 0);
    }
    // A second bolt flashing now would save the first one's flash gamma as the normal value and
    // restore that at its end, so it waits and flashes only if its own flash_end has not passed by
    // then.
    if (!flashing_bolt() && !b.flashing && now <= b.flash_end) {
      b.saved_gamma = render_device.gamma;
      render_device.set_gamma(lightning_settings.LG_G);
      render_device.apply_gamma();
      b.flashing = 1;
    }
  }
}

void WeatherSystem::remove_bolt(size_t i) {
  bolts_.erase(bolts_.begin() + static_cast<std::ptrdiff_t>(i));
}

void WeatherSystem::update_thunder() {
  const uint32_t now = now_ms();
  // Runs from the back because remove_bolt erases at i; the bolts still to be visited keep their
  // indices.
  for (size_t i = bolts_.size(); i-- > 0;) {
    LightningBolt& b = *bolts_[i];
    // The thunder sounds as the flash ends, so a bolt that never got to flash goes silently.
    if (b.flashing && now > b.flash_end) {
      restore_gamma(b.saved_gamma);
      b.flashing = 0;
      const std::string sound = "Thunder" + std::to_string(misc_2.random(3) + 1);
      sound_man.play_sound(sound.c_str());
    }
    if (now > b.end) remove_bolt(i);
  }
}

void WeatherSystem::stop_flashes() {
  while (true) {
    size_t i = bolts_.size();
    // When none flashes, i-- takes i from 0 round to the largest size_t, which the test below
    // looks for. The search starts afresh after each removal because the indices have shifted.
    while (i-- > 0 && !bolts_[i]->flashing) {
    }
    if (i == static_cast<size_t>(-1)) return;
    remove_bolt(i);  // the bolt's free gives the gamma back
  }
}

void process_weather(Camera& camera) {
  const float dt = static_cast<float>(frame_clock.elapsed_ms) / 1000.0f;
  if (weather_system.is_active(WeatherSystem::RAIN)) weather_system.update(dt, camera, WeatherSystem::RAIN);
  // Called whether or not it rains, so bolts queued before the rain stopped still end and give the
  // gamma back.
  weather_system.update_thunder();
  if (weather_system.is_active(WeatherSystem::SNOW)) weather_system.update(dt, camera, WeatherSystem::SNOW);
  weather_system.update_emitters();
}
