// The weather of the scenario (global `weather_system`): rain, snow and splash rings as particle
// systems kept around the player's unit (hidden while it stands inside a place of type 4), and
// lightning bolts: sprites in the sky that flash the display through the device's gamma ramp and
// end with thunder. The light system decides when rain (kind 1) and snow (kind 2) fall.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/math3d.h"
#include "world/particle_system.h"

class Camera;
class SceneActor;
class SceneSprite;
class WorldScene;

struct LightningBolt {
  SceneSprite* sprite = nullptr;
  uint32_t start = 0, end = 0, flash_end = 0;  // game clock, ms
  float saved_gamma = 0.0f;
  uint8_t flashing = 0;

  LightningBolt() = default;
  ~LightningBolt() { free(); }
  LightningBolt(const LightningBolt&) = delete;
  LightningBolt& operator=(const LightningBolt&) = delete;
  // The sprite goes; a flash in progress gives the display its gamma back.
  void free();
};

// A place of type 4 (a building): a box in the place's frame, turned by `angle` about Z and moved
// to `position`.
struct IndoorPlace {
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float angle = 0.0f;
  BBox box;
};
bool point_in_place(const D3DVECTOR& point, const IndoorPlace& place);

class WeatherSystem {
 public:
  enum : int { RAIN = 1, SNOW = 2 };

  WeatherSystem() = default;
  ~WeatherSystem() { reset(0); }
  WeatherSystem(const WeatherSystem&) = delete;
  WeatherSystem& operator=(const WeatherSystem&) = delete;

  // Builds the rain, snow and splash systems once.
  void create(int kind = 0);
  void start(int kind);
  void stop(int kind);
  void stop_emitters(int kind);
  // Every bolt goes; the systems leave their sectors and are freed.
  void reset(int flag);
  // Kind 1 rain, 2 snow; 0 asks whether either falls.
  bool is_active(int kind) const;
  bool is_created() const { return created_ != 0; }

  // One tick of one falling kind around the player's unit (dt in seconds).
  void update(float dt, Camera& camera, int kind);
  void update_thunder();
  // Systems of kinds that do not fall leave their sectors.
  void update_emitters();
  void detach_all();
  // Whether a system stands in a sector of the scene (it follows the hero there).
  bool in_scene(const WorldScene& scene) const;

  // A series of `count` bolts from now on.
  void thunder(int count);
  LightningBolt* create_bolt(uint32_t start);
  void draw_bolts(Camera& camera);
  LightningBolt* flashing_bolt() const;
  void stop_flashes();
  int live_particles(int kind) const;

  // The scene's hooks: a flash is on; draw the bolts into a view.
  bool strike_active() const { return flashing_bolt() != nullptr; }
  void draw_lightning(Camera& camera) { draw_bolts(camera); }

  int bolt_count() const { return static_cast<int>(bolts_.size()); }
  LightningBolt* bolt(int i) const { return bolts_[static_cast<size_t>(i)].get(); }
  int last_bolt_texture() const { return last_texture_; }
  // The three particle systems.
  ParticleEmitter& rain() { return rain_; }
  ParticleEmitter& snow() { return snow_; }
  ParticleEmitter& splash() { return splash_; }

  // The level the scripts give the snow (set_snow_level); nothing reads it yet.
  int16_t snow_level = 0;

 private:
  void make_system(ParticleEmitter& system, const char* script);
  void free_system(ParticleEmitter& system, int flag);
  void remove_bolt(size_t i);

  uint8_t created_ = 0;
  uint8_t active_[3] = {};
  int32_t last_texture_ = 0;
  int16_t snow_script_ = 1;
  std::vector<std::unique_ptr<LightningBolt>> bolts_;
  ParticleEmitter rain_, snow_, splash_;
};

extern WeatherSystem weather_system;

// The logic pass's weather step: each falling kind (rain first), the thunder between them, then the
// idle systems leave their sectors.
void process_weather(Camera& camera);
