// The light system of the active map area (global `light_system`): the sky lights of the scene (a
// sun and fill lights) driven through the day by named light sets ("MAP\common.lgt" and ".sca"),
// the weather sets ("MAP\special.lgt" and ".sca") blended in while rain or snow falls, the day keys
// of the area's ".day" file, the daily roll that plans rain and snow, the moon at night and the sun
// glare by day. The current set's scattering block feeds the sky, cloud and terrain shaders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "engine3d/scatter_params.h"
#include "game/game_date.h"
#include "world/light_set.h"
#include "world/world_imports.h"

class Camera;
class Light;
class SaveReader;
class SaveWriter;
class Scene;
class SceneMesh;
class SceneSprite;

class LightSystem {
 public:
  // The saved section: eight weather words, the current set, the two blends.
  static constexpr int WEATHER_WORDS = 8;

  LightSystem() { current.scatter.reset(); }
  ~LightSystem();

  // Reads the sets and keys for the map area `map_name` (a "MAP\" data path without extension),
  // lights `scene` with the set due at the clock's time and rolls the weather.
  void init(const char* map_name, Scene* scene, const DayClock& clock);
  void deinit();
  // One logic tick: blends, lights, day keys, rain and snow.
  void update(const DayClock& clock);
  // After the time of day was set: the due key's set at once, then the weather roll.
  void apply_time(const DayClock& clock);
  // Plans today's rain and snow from the shared random numbers.
  void roll_weather(const DayClock& clock);
  void start_day_blend(int set, float duration);
  void start_weather_blend(int special_set, float duration, float strength);
  // The moon at night, before the world is drawn.
  void place_moon(Camera& camera);
  // After the world: the sun's glare by day, the moon at night.
  void draw_sun_and_moon(Camera& camera);

  // Takes the tables as init would read them (no scene lights are made).
  void set_tables(std::vector<LightSet> main_sets, std::vector<LightSet> special_sets,
                  std::vector<DayKey> keys);

  // 1-based numbers of the special and main sets with the name (without regard to case), 0 when none.
  int find_key(const char* name) const;
  int find_set(const char* name) const;
  const LightSet* special_set(int n) const;
  const LightSet* main_set(int n) const;
  int main_set_count() const { return static_cast<int>(main_sets_.size()); }
  int special_set_count() const { return static_cast<int>(special_sets_.size()); }
  const std::vector<DayKey>& day_keys() const { return keys_; }
  int current_key() const { return current_key_; }

  // The scattering values of the current set.
  ScatterParams& scatter_params() { return current.scatter; }

  // The saved section's records.
  void write_weather_words(float out[WEATHER_WORDS]) const;
  void read_weather_words(const float in[WEATHER_WORDS]);
  // The saved-game section. A set or blend whose light count lies outside 0..9 is refused; nothing
  // is taken from the section until all of it has read.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  // Where the sun glare was drawn last (screen pixels) and whether it was, for the frame's draw.
  bool sun_on_screen = false;
  int32_t sun_x = 0, sun_y = 0;

  // The colour the sky box is tinted by: the current set's enabled lights added, each channel at
  // most 255 (the brightest a white surface facing the sun is lit).
  uint32_t sky_tint() const;
  // The light the current set casts on ground facing up: the ambient lights and the sun at its
  // height, each channel at most 255.
  uint32_t ground_tint() const;
  // Lightmapped ground carries no light of the hour: tints `mesh` by the ground light when its
  // materials are lightmapped and the system lights a scene.
  void tint_ground(SceneMesh* mesh) const;
  // Calls `draw` under set `n` (1-based over the main sets, then the special ones: the lights it
  // enables), then puts the current set back; nothing outside 1..set_count().
  int set_count() const { return main_set_count() + special_set_count(); }
  void under_set(int n, const std::function<void()>& draw);

  LightSet current;
  LightBlend day_blend;
  LightBlend weather_blend;
  float last_minute = 0.0f;
  std::string cloud_texture_1, cloud_texture_2, sky_model;
  float rain_chance = 0.0f, rain_strength = 0.0f, rain_start = 0.0f, rain_left = 0.0f;
  float snow_chance = 0.0f, snow_strength = 0.0f, snow_start = 0.0f, snow_left = 0.0f;
  SceneSprite* moon = nullptr;

 private:
  // The key due at the time (the last in file order whose start is not after it), 1 when none.
  int key_due_at(float time) const;
  bool key_due(int i, float time) const;
  void apply_lights();
  void weather_step(float elapsed, const DayClock& clock, int kind, const char* set_name, float strength,
                    float& start, float& left);
  void remove_moon();
  void moon_step(Camera& camera, const D3DVECTOR& sun_direction);

  std::vector<LightSet> main_sets_;
  std::vector<LightSet> special_sets_;
  std::vector<DayKey> keys_;
  int current_key_ = 0;
  Scene* scene_ = nullptr;
  int lights_per_set_ = 0;
  std::vector<Light*> lights_;
};

extern LightSystem light_system;
