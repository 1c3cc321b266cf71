// The water waves of the scenario (global `water_wave_array`): small animated wave models that the
// scene files place on the water. Only the waves near the controlled unit are shown, each in the
// sector of the water region it lies in.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "foundation/record_array.h"

class Actor;
class ActorDef;
class AnimDef;
class SceneSector;

class WaterWaveArray {
 public:
  static constexpr const char* MODEL_DIR = "ITEM\\Object\\Models_Items\\WaterWave\\SmallWave\\";
  static constexpr const char* ANIM_DIR = "ITEM\\Object\\Models_Items\\WaterWave\\SmallWave\\anim\\";
  static constexpr const char* NAME = "WAVE_EFF";
  static constexpr int RADIUS = 800;

  WaterWaveArray();
  ~WaterWaveArray();

  // Once per scenario. The shared model and its animation load with the first wave a scene places,
  // once, so that a scenario without waves keeps nothing of them.
  void load();
  // Answers the wave's record number; it is not in a sector until an update shows it.
  int add(float x, float y, float z, float heading, float pitch, float roll);
  // Every wave goes; the model and animation stay.
  void remove_all();
  void free();
  // Once per logic tick: shows the waves near the controlled unit.
  void update();
  // The same around a point; `own_sector` takes the waves over no water region.
  void update_around(const D3DVECTOR& at, SceneSector* own_sector);

  Actor* actor(int recno) const { return waves_[recno]; }
  bool is_free(int recno) const { return waves_.is_free(recno); }
  int size() const { return waves_.size(); }

  uint8_t loaded = 0;
  int32_t radius = RADIUS;
  ActorDef* model = nullptr;
  AnimDef* animation = nullptr;

 private:
  void load_model();
  uint8_t model_tried = 0;
  RecordArray<Actor> waves_;
};

extern WaterWaveArray water_wave_array;
