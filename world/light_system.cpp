/*
 * Keeps one working light set, current, moves it with the clock and copies it onto the scene's
 * lights, the sky mesh and the lightmapped ground. init loads the tables, makes the lights and
 * picks the set due at the hour. Each update first advances the day blend and the weather blend,
 * which both add to current, then applies the result, and after that looks for a due day key or
 * planned weather, so a blend begun in one tick first moves the lights in the next. Key and set
 * numbers are 1-based, with 0 for no set.
 */
#include "world/light_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/light.h"
#include "engine3d/scene.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/scene_sprite.h"
#include "foundation/byte_io.h"
#include "foundation/misc.h"
#include "game/save_stream.h"
#include "world/light_occlusion.h"
#include "world/weather_system.h"
#include "world/world_imports.h"

LightSystem light_system;

namespace {

// The stage modes of lightmapped ground, with one texture and with two blended.
constexpr uint32_t LIGHTMAPPED = 18, LIGHTMAPPED_BLEND = 19;

constexpr float WEATHER_BLEND_MINUTES = 60.0f;
constexpr float MOON_DISTANCE = 1500.0f;
constexpr float MOON_SIZE = 100.0f;
constexpr int COMMAND_MODE = 4;

// The scattering values a blend moves: the five multipliers and the sun colour, and in day blends
// also the sun direction.
float* multipliers(ScatterParams& s, int i) {
  // Pointers to the five fields let the blend loops walk them by index; i must be 0 to 4.
  float* v[5] = {&s.rayleigh_multiplier, &s.mie_multiplier, &s.inscattering_multiplier, &s.hg_g,
                 &s.distance_modifier};
  return v[i];
}

// Stores change per minute, so d must not be 0; both callers return before this when the duration
// is 0. A multiplier going from 0.5 to 2.0 over 60 minutes gets a rate of 0.025. With direction
// false the sun direction rates keep what the reset left there.
void set_scatter_rates(ScatterParams& rate, ScatterParams& from, ScatterParams& to, float d, bool direction) {
  for (int i = 0; i < 5; ++i) *multipliers(rate, i) = (*multipliers(to, i) - *multipliers(from, i)) / d;
  for (int c = 0; c < 3; ++c) rate.sun_colour[c] = (to.sun_colour[c] - from.sun_colour[c]) / d;
  if (direction)
    for (int c = 0; c < 3; ++c) rate.sun_direction[c] = (to.sun_direction[c] - from.sun_direction[c]) / d;
}

// The first match wins when two sets share a name. The answer is index plus one, which leaves 0
// free to mean no match.
int find_by_name(const std::vector<LightSet>& sets, const char* name) {
  if (!name) return 0;
  for (size_t i = 0; i < sets.size(); ++i)
    if (Misc::equal_nocase(sets[i].name_text().c_str(), name)) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

LightSystem::~LightSystem() {
  // The scene deletes its own lights and sprites; only the tables are ours here.
  main_sets_.clear();
  special_sets_.clear();
}

void LightSystem::init(const char* map_name, Scene* scene, const DayClock& clock) {
  // Clears the previous area first. A moon left from it is taken out of the old scene here, so
  // that scene must still exist.
  deinit();
  int per_set = 0;
  // per_set comes back from this file and decides how many scene lights are made further down.
  main_sets_ = read_light_sets("MAP\\common.lgt", false, &per_set);
  read_scatter_file("MAP\\common.sca", main_sets_);
  special_sets_ = read_light_sets("MAP\\special.lgt", true, nullptr);
  read_scatter_file("MAP\\special.sca", special_sets_);
  const std::string day_name = std::string("MAP\\") + map_name + ".day";
  const DayFile day = read_day_file(day_name.c_str());
  rain_chance = day.rain_chance;
  rain_strength = day.rain_strength;
  snow_chance = day.snow_chance;
  snow_strength = day.snow_strength;
  sky_model = day.sky_model;
  cloud_texture_1 = day.cloud_texture_1;
  cloud_texture_2 = day.cloud_texture_2;
  for (const auto& [name, key] : day.keys) {
    DayKey k = key;
    // Needs the main sets loaded already, because names are resolved to numbers here. An unknown
    // name becomes 0, which main_set answers with null.
    k.set = static_cast<int16_t>(find_set(name.c_str()));
    keys_.push_back(k);
  }
  lights_per_set_ = per_set;
  // The due key is taken outright, without a blend, so the area opens in the lighting of its hour.
  current_key_ = key_due_at(clock.time);
  current.clear();
  current.scatter.reset();
  // A key naming no set (or a day without keys) leaves the current set empty: no sky lights.
  if (const LightSet* s = main_set(keys_.empty() ? 0 : keys_[size_t(current_key_ - 1)].set)) current = *s;
  scene_ = scene;
  if (scene_) {
    for (int i = 0; i < lights_per_set_; ++i) {
      Light* light = scene_->add_light();
      const LightSetEntry& e = current.lights[i];
      // The kind of a scene light is fixed here from the opening set. Later sets change its
      // colour, angles and on flag through apply_lights, but not its kind. Position i in lights_
      // matches entry i of current.
      if (e.type == 0) {
        light->init(Light::AMBIENT);
      } else if (e.type == 1) {
        light->init(Light::DIRECTIONAL);
        scene_->set_sun_light(light);
      }
      lights_.push_back(light);
    }
    apply_lights();
  }
  roll_weather(clock);
  // Gives the first update a starting point, so it counts minutes from now and not from an earlier
  // area.
  last_minute = clock.time;
}

void LightSystem::deinit() {
  main_sets_.clear();
  special_sets_.clear();
  keys_.clear();
  current_key_ = 0;
  lights_.clear();
  lights_per_set_ = 0;
  day_blend.clear();
  weather_blend.clear();
  weather_system.reset(0);
  // Must run while scene_ is still set, because the sprite has to leave the scene before it is
  // deleted.
  remove_moon();
  scene_ = nullptr;
  rain_start = rain_left = snow_start = snow_left = 0.0f;
  sun_on_screen = false;
}

// Replaces the tables alone: current and current_key_ stay as they were until apply_time or an
// update picks from the new keys.
void LightSystem::set_tables(std::vector<LightSet> main_sets, std::vector<LightSet> special_sets,
                             std::vector<DayKey> keys) {
  main_sets_ = std::move(main_sets);
  special_sets_ = std::move(special_sets);
  keys_ = std::move(keys);
}

int LightSystem::find_key(const char* name) const {
  return find_by_name(special_sets_, name);
}

int LightSystem::find_set(const char* name) const {
  return find_by_name(main_sets_, name);
}

// Number 0, the answer for an unknown name, falls outside the range and gives null, so a lookup
// result can be passed straight in.
const LightSet* LightSystem::special_set(int n) const {
  return n >= 1 && n <= special_set_count() ? &special_sets_[size_t(n - 1)] : nullptr;
}

const LightSet* LightSystem::main_set(int n) const {
  return n >= 1 && n <= main_set_count() ? &main_sets_[size_t(n - 1)] : nullptr;
}

// i must be a valid 1-based key number. Both ends of the span count, so at the exact minute a key
// starts the key before it is due as well; callers loop upwards, which gives the later key the
// last word. The last key has no upper end, and before the first start no key is due.
bool LightSystem::key_due(int i, float time) const {
  const DayKey& k = keys_[size_t(i - 1)];
  if (time < k.start) return false;
  return i == static_cast<int>(keys_.size()) || time <= keys_[size_t(i)].start;
}

// With starts at 300, 720 and 1200, time 800 gives 2 and time 100 falls back to 1. An empty table
// also gives 1, so callers test keys_ before using the answer as an index.
int LightSystem::key_due_at(float time) const {
  int due = 1;
  for (size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].start <= time) due = static_cast<int>(i) + 1;
  return due;
}

// Rates are measured from current as it stands now, so a blend that replaces a half-finished one
// goes on from the present colours without a jump.
void LightSystem::start_day_blend(int set, float duration) {
  day_blend.clear();
  day_blend.rates.scatter.reset();
  day_blend.minutes_left = duration;
  // Weather takes its share out of the day's movement. With a weather share of 0.75, red going
  // from 100 to 220 over 60 minutes has a rate of 2 but moves by 60 * 0.25 * 2 = 30, to 130.
  day_blend.share = 1.0f - weather_blend.share;
  const LightSet* target = main_set(set);
  if (!target) return;
  LightSet& r = day_blend.rates;
  r.count = target->count;
  std::memcpy(r.name, target->name, sizeof r.name);
  // A blend of no minutes moves nothing; it is cleared at the next update.
  if (duration == 0.0f) return;
  for (int i = 0; i < target->count; ++i) {
    const LightSetEntry& t = target->lights[i];
    const LightSetEntry& c = current.lights[i];
    LightSetEntry& e = r.lights[i];
    e.red = (t.red - c.red) / duration;
    e.green = (t.green - c.green) / duration;
    e.blue = (t.blue - c.blue) / duration;
    e.alpha = (t.alpha - c.alpha) / duration;
    // Plain differences: a heading from 350 to 10 degrees turns back through 340.
    e.heading = (t.heading - c.heading) / duration;
    e.pitch = (t.pitch - c.pitch) / duration;
    // On and off have no halfway value, so this is a copy, not a rate, and takes effect with the
    // first step of the blend.
    e.enabled = t.enabled;
  }
  // A copy, because set_scatter_rates reaches the fields through non-const references and the
  // table entry is const.
  ScatterParams to = target->scatter;
  set_scatter_rates(r.scatter, current.scatter, to, duration, true);
}

// Heading, pitch and sun direction get no rates here, so the sun keeps to the path of the day
// while the weather changes colours and scattering.
void LightSystem::start_weather_blend(int special, float duration, float strength) {
  weather_blend.clear();
  weather_blend.rates.scatter.reset();
  weather_blend.minutes_left = duration;
  weather_blend.share = strength;
  // Also slows a day blend that is already running, since update reads the share afresh at each
  // step.
  day_blend.share = 1.0f - strength;
  const LightSet* target = special_set(special);
  if (!target || duration == 0.0f) return;
  LightSet& r = weather_blend.rates;
  r.count = target->count;
  std::memcpy(r.name, target->name, sizeof r.name);
  for (int i = 0; i < target->count; ++i) {
    const LightSetEntry& t = target->lights[i];
    const LightSetEntry& c = current.lights[i];
    LightSetEntry& e = r.lights[i];
    e.red = (t.red - c.red) / duration;
    e.green = (t.green - c.green) / duration;
    e.blue = (t.blue - c.blue) / duration;
    e.alpha = (t.alpha - c.alpha) / duration;
    e.enabled = t.enabled;
  }
  ScatterParams to = target->scatter;
  set_scatter_rates(r.scatter, current.scatter, to, duration, false);
}

// Rain and snow are rolled separately, so one day can have both planned. A roll that fails leaves
// the earlier start and remaining time as they were.
void LightSystem::roll_weather(const DayClock& clock) {
  const int span = static_cast<int>(clock.day_end - clock.day_start);
  if (static_cast<float>(misc_2.random(100)) < rain_chance) {
    rain_start = static_cast<float>(misc_2.random(span)) + clock.day_start;
    // Nothing left to run marks the rain as planned but not begun; weather_step sets the length
    // when it starts.
    rain_left = 0.0f;
  }
  if (static_cast<float>(misc_2.random(100)) < snow_chance) {
    snow_start = static_cast<float>(misc_2.random(span)) + clock.day_start;
    snow_left = 0.0f;
  }
}

void LightSystem::apply_lights() {
  // The second bound keeps the index inside the fixed array of current, whatever number of lights
  // was made.
  for (size_t i = 0; i < lights_.size() && i < size_t(LightSet::MAX_LIGHTS); ++i) {
    Light* light = lights_[i];
    const LightSetEntry& e = current.lights[i];
    light->heading = e.heading;
    light->pitch = e.pitch;
    // Colours are kept as floats in the set so that small steps add up over many ticks; only here
    // do they lose their fraction, 127.9 becoming 127.
    light->colour = Colour{
        static_cast<uint8_t>(static_cast<int>(e.red)), static_cast<uint8_t>(static_cast<int>(e.green)),
        static_cast<uint8_t>(static_cast<int>(e.blue)), static_cast<uint8_t>(static_cast<int>(e.alpha))};
    light->on = e.enabled;
    light->invalidate();
  }
  // The sky box and the lightmapped ground follow the same lights.
  if (!scene_) return;
  if (SceneMesh* sky = scene_->get_base_mesh()) {
    sky->set_tint(sky_tint());
    sky->set_tint_enabled(1);
  }
  for (int i = 1; i <= scene_->sector_count(); ++i)
    if (SceneSector* s = scene_->sector(i)) tint_ground(s->get_mesh());
}

void LightSystem::under_set(int n, const std::function<void()>& draw) {
  const int mains = main_set_count();
  if (n < 1 || n > mains + special_set_count()) return;
  // A full copy, since current is overwritten for the duration of draw. The lights and tints are
  // applied again afterwards, otherwise the scene would keep the look of the borrowed set until
  // the next update.
  const LightSet kept = current;
  // With 12 main sets, n = 14 gives index 14 - 12 - 1 = 1, the second special set.
  current = n <= mains ? main_sets_[size_t(n - 1)] : special_sets_[size_t(n - mains - 1)];
  apply_lights();
  draw();
  current = kept;
  apply_lights();
}

namespace {

// Packs red, green and blue below a full alpha byte. Clamping comes before the cast because
// converting an out-of-range float to an unsigned integer is undefined. Sums of 300, 128.6 and 0
// give 0xFFFF8000.
uint32_t tint_of(const float sum[3]) {
  auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
  return 0xFF000000u | channel(sum[0]) << 16 | channel(sum[1]) << 8 | channel(sum[2]);
}

}  // namespace

uint32_t LightSystem::ground_tint() const {
  float sum[3] = {0.0f, 0.0f, 0.0f};
  bool any = false;
  for (size_t i = 0; i < lights_.size() && i < size_t(LightSet::MAX_LIGHTS); ++i) {
    const LightSetEntry& e = current.lights[i];
    if (!e.enabled) continue;
    // Tells enabled lights that are black, which tint black, from no enabled light at all, which
    // gives white and so changes nothing.
    any = true;
    // A sun below the horizon lights no ground.
    const float share = e.type == 1 ? std::max(0.0f, std::sin(e.pitch)) : 1.0f;
    // A sun of red 200 at a pitch of 30 degrees, held in radians, adds 200 * 0.5 = 100; with an
    // ambient red of 60 the sum is 160.
    sum[0] += share * e.red;
    sum[1] += share * e.green;
    sum[2] += share * e.blue;
  }
  return any ? tint_of(sum) : 0xFFFFFFFFu;
}

void LightSystem::tint_ground(SceneMesh* mesh) const {
  if (!scene_ || !mesh || mesh->mesh_material_count() < 1) return;
  // The first material decides for the whole mesh. A mesh in another mode is left as it is.
  const uint32_t mode = mesh->material_stage_mode(0);
  if (mode != LIGHTMAPPED && mode != LIGHTMAPPED_BLEND) return;
  mesh->set_tint(ground_tint());
  mesh->set_tint_enabled(1);
}

uint32_t LightSystem::sky_tint() const {
  float sum[3] = {0.0f, 0.0f, 0.0f};
  bool any = false;
  for (size_t i = 0; i < lights_.size() && i < size_t(LightSet::MAX_LIGHTS); ++i) {
    const LightSetEntry& e = current.lights[i];
    if (!e.enabled) continue;
    any = true;
    // Unlike on the ground, the sun counts in full here, whatever its pitch.
    sum[0] += e.red;
    sum[1] += e.green;
    sum[2] += e.blue;
  }
  // A set without lights leaves the sky as drawn.
  return any ? tint_of(sum) : 0xFFFFFFFFu;
}

void LightSystem::update(const DayClock& clock) {
  float elapsed = clock.time - last_minute;
  // The clock has passed the end of the day. With a day from 0 to 1440, going from 1435 to 5 gives
  // -1430, and adding 1440 makes it 10 minutes.
  if (elapsed < 0.0f) elapsed += clock.day_end - clock.day_start;

  if (day_blend.minutes_left > 0.0f) {
    // Caps the last step so the blend can't run past its target: with 3 minutes left and 5
    // elapsed, it moves by 3.
    const float step = elapsed < day_blend.minutes_left ? elapsed : day_blend.minutes_left;
    const float part = step * day_blend.share;
    const LightSet& r = day_blend.rates;
    for (int i = 0; i < r.count; ++i) {
      LightSetEntry& c = current.lights[i];
      const LightSetEntry& e = r.lights[i];
      c.red += part * e.red;
      c.green += part * e.green;
      c.blue += part * e.blue;
      c.alpha += part * e.alpha;
      // Angles, like the sun direction below, use the whole step and not the weighted part, so
      // weather dims the day's colours without holding back the sun.
      c.heading += step * e.heading;
      c.pitch += step * e.pitch;
      c.enabled = e.enabled;
    }
    ScatterParams& s = current.scatter;
    ScatterParams rs = r.scatter;
    for (int i = 0; i < 5; ++i) *multipliers(s, i) += part * *multipliers(rs, i);
    for (int c = 0; c < 3; ++c) {
      s.sun_colour[c] += part * rs.sun_colour[c];
      s.sun_direction[c] += step * rs.sun_direction[c];
    }
    // May go below zero, which the next update treats the same as zero: the blend is over and gets
    // cleared.
    day_blend.minutes_left -= elapsed;
  } else {
    day_blend.clear(true);
    day_blend.rates.scatter.reset();
  }

  if (weather_blend.minutes_left > 0.0f) {
    const float step = elapsed < weather_blend.minutes_left ? elapsed : weather_blend.minutes_left;
    const float part = step * weather_blend.share;
    const LightSet& r = weather_blend.rates;
    for (int i = 0; i < r.count; ++i) {
      LightSetEntry& c = current.lights[i];
      const LightSetEntry& e = r.lights[i];
      c.red += part * e.red;
      c.green += part * e.green;
      c.blue += part * e.blue;
      c.alpha += part * e.alpha;
      c.enabled = e.enabled;
    }
    ScatterParams& s = current.scatter;
    ScatterParams rs = r.scatter;
    for (int i = 0; i < 5; ++i) *multipliers(s, i) += part * *multipliers(rs, i);
    for (int c = 0; c < 3; ++c) s.sun_colour[c] += part * rs.sun_colour[c];
    weather_blend.minutes_left -= elapsed;
  } else {
    weather_blend.clear(true);
    weather_blend.rates.scatter.reset();
  }

  // Runs after both blends so the scene gets their combined result once per tick.
  apply_lights();
  last_minute = clock.time;

  // Skipping the current key keeps a blend from being restarted on every tick of the key's span.
  for (int i = 1; i <= static_cast<int>(keys_.size()); ++i)
    if (key_due(i, clock.time) && i != current_key_) {
      start_day_blend(keys_[size_t(i - 1)].set, keys_[size_t(i - 1)].duration);
      current_key_ = i;
    }

  weather_step(elapsed, clock, 1, "RAIN", rain_strength, rain_start, rain_left);
  weather_step(elapsed, clock, 2, "SNOW", snow_strength, snow_start, snow_left);
}

// start and left belong to one kind of weather and are changed in place. A start of 0 means
// nothing is planned; a left above 0 means it is running.
void LightSystem::weather_step(float elapsed, const DayClock& clock, int kind, const char* set_name,
                               float strength, float& start, float& left) {
  // A cut scene holds back the start without dropping the plan, so the weather begins at the first
  // tick after it if the planned time has passed.
  if (start != 0.0f && start <= clock.time && !engine_imports.cut_scene_active() &&
      !weather_system.is_active(kind) && !(left > 0.0f)) {
    if (const int s = find_key(set_name)) {
      start_weather_blend(s, WEATHER_BLEND_MINUTES, strength);
      // Counted in clock minutes, because elapsed is taken off it, beginning in this same tick.
      left = static_cast<float>(misc_2.random(180) + 400);
      weather_system.create(kind);
      weather_system.start(kind);
    }
  }
  if (left > 0.0f) left -= elapsed;
  if (weather_system.is_active(kind) && !(left > 0.0f)) {
    weather_system.stop(kind);
    // Drops the plan, otherwise the passed start time would set the weather off again at the next
    // tick.
    start = 0.0f;
    // Has to come before the day blend starts, because start_day_blend works out its share from
    // weather_blend.share.
    weather_blend.clear();
    weather_blend.rates.scatter.reset();
    for (int i = 1; i <= static_cast<int>(keys_.size()); ++i)
      if (key_due(i, clock.time)) {
        // Runs even when the due key is already the current one, since the weather has pulled the
        // lights away from that key's set.
        start_day_blend(keys_[size_t(i - 1)].set, keys_[size_t(i - 1)].duration);
        current_key_ = i;
      }
  }
}

void LightSystem::apply_time(const DayClock& clock) {
  current_key_ = key_due_at(clock.time);
  // Without keys, or when the key names no set, the present lights stay.
  if (!keys_.empty())
    if (const LightSet* s = main_set(keys_[size_t(current_key_ - 1)].set)) current = *s;
  apply_lights();
  roll_weather(clock);
}

void LightSystem::write_weather_words(float out[WEATHER_WORDS]) const {
  // This order is the saved layout and must match the pointer table in read_weather_words.
  const float v[WEATHER_WORDS] = {rain_chance, rain_strength, rain_start, rain_left,
                                  snow_chance, snow_strength, snow_start, snow_left};
  std::memcpy(out, v, sizeof v);
}

void LightSystem::read_weather_words(const float in[WEATHER_WORDS]) {
  float* v[WEATHER_WORDS] = {&rain_chance, &rain_strength, &rain_start, &rain_left,
                             &snow_chance, &snow_strength, &snow_start, &snow_left};
  for (int i = 0; i < WEATHER_WORDS; ++i) *v[i] = in[i];
}

// Writes eight records of one float each, then the current set, the day blend and the weather
// blend. read takes them back in this order, so a change here needs the same change there.
int LightSystem::write(SaveWriter& w) const {
  float words[WEATHER_WORDS];
  write_weather_words(words);
  for (float v : words) {
    std::vector<uint8_t> word(4);
    bytes::put_f32(word.data(), v);
    w.record(word);
  }
  std::vector<uint8_t> set(LightSet::RECORD_SIZE), blend(LightBlend::RECORD_SIZE);
  write_light_set(current, set.data());
  w.record(set);
  write_light_blend(day_blend, blend.data());
  w.record(blend);
  write_light_blend(weather_blend, blend.data());
  return w.record(blend);
}

int LightSystem::read(SaveReader& r) {
  float words[WEATHER_WORDS];
  uint8_t word[4];
  for (float& v : words) {
    if (!r.record(word, 4)) return 0;
    v = bytes::get_f32(word);
  }
  std::vector<uint8_t> set(LightSet::RECORD_SIZE), day(LightBlend::RECORD_SIZE),
      weather(LightBlend::RECORD_SIZE);
  if (!r.record(set.data(), set.size()) || !r.record(day.data(), day.size()) ||
      !r.record(weather.data(), weather.size()))
    return 0;
  // Decoded into locals first, so a bad count in the last blend can't leave a mix of old and
  // loaded state.
  LightSet saved_current;
  LightBlend saved_day, saved_weather;
  if (!read_light_set(set.data(), saved_current) || !read_light_blend(day.data(), saved_day) ||
      !read_light_blend(weather.data(), saved_weather))
    return r.fail("a light set's light count is outside 0 to 9");
  read_weather_words(words);
  // The scene's lights are not touched here; they take on the loaded set at the next apply_lights.
  current = saved_current;
  day_blend = saved_day;
  weather_blend = saved_weather;
  return 1;
}

void LightSystem::remove_moon() {
  if (!moon) return;
  if (scene_) scene_->remove_sprite(moon);
  moon->destroy(0);
  delete moon;
  // A null pointer makes moon_step create a fresh sprite the next time it is needed.
  moon = nullptr;
}

void LightSystem::moon_step(Camera& camera, const D3DVECTOR& d) {
  const D3DVECTOR eye = camera.eye_position();
  // Measured from the eye, so the moon stays equally far however the camera moves. An eye at (100,
  // 0, 50) with d (0, 0.6, 0.8) puts it at (100, 900, 1250).
  const D3DVECTOR point{eye.x + MOON_DISTANCE * d.x, eye.y + MOON_DISTANCE * d.y,
                        eye.z + MOON_DISTANCE * d.z};
  if (!moon) {
    moon = world_imports.create_sprite("moon01", point, MOON_SIZE);
    if (moon && scene_) scene_->add_sprite(moon);
  } else {
    world_imports.move_sprite(moon, point);
  }
}

namespace {

// Blending moves the components separately, which shortens the vector: halfway from (1, 0, 0) to
// (0, 0, 1) it is (0.5, 0, 0.5), scaled here to about (0.707, 0, 0.707). A zero vector is returned
// unchanged to avoid dividing by 0.
D3DVECTOR sun_direction(const ScatterParams& s) {
  D3DVECTOR d{s.sun_direction[0], s.sun_direction[1], s.sun_direction[2]};
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len > 0.0f) d = D3DVECTOR{d.x / len, d.y / len, d.z / len};
  return d;
}

}  // namespace

void LightSystem::place_moon(Camera& camera) {
  if (!scene_ || engine_imports.control_mode() == COMMAND_MODE) return;
  const D3DVECTOR d = sun_direction(current.scatter);
  // d points away from the sun, so z of 0 or more means the sun is at or below the horizon. A zero
  // direction counts as night too.
  if (d.z >= 0.0f) moon_step(camera, d);
}

void LightSystem::draw_sun_and_moon(Camera& camera) {
  // Reset before the early returns, so a frame without glare never shows the last one's.
  sun_on_screen = false;
  if (!scene_ || engine_imports.control_mode() == COMMAND_MODE) return;
  const D3DVECTOR d = sun_direction(current.scatter);
  if (d.z >= 0.0f) {
    moon_step(camera, d);
    return;
  }
  const D3DVECTOR eye = camera.eye_position();
  // Half the far plane keeps the sun's point short of the far limit when it is projected.
  const float half = camera.far_plane / 2.0f;
  const D3DVECTOR sun{eye.x - d.x * half, eye.y - d.y * half, eye.z - d.z * half};
  int32_t vx = 0, vy = 0;
  float depth = 1.0f;
  // The tests run left to right, so sun_x and sun_y are not written unless the point projects, it
  // isn't raining and nothing hides the sun. Snow does not suppress the glare.
  if (camera.project_point(sun, vx, vy, &depth) && depth < 1.0f && !weather_system.is_active(1) &&
      sun_point_seen(camera, scene_, sun) && camera.viewport_to_screen(vx, vy, sun_x, sun_y)) {
    sun_on_screen = true;
    world_imports.draw_lens_flare(sun_x, sun_y, 1.0f);
  }
  remove_moon();
}
