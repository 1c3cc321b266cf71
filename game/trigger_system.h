// The triggers that deliver every hit (global `trigger_system`): small records of what kind of
// effect acts where and on whom. Here the records and their list; the per-tick run comes with the
// subsystem that delivers hits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class SceneSector;

struct Trigger {
  uint32_t type = 0;
  uint32_t target_category = 0;
  int16_t victim = 0;
  uint32_t source_kind = 0;
  int16_t source = 0;
  int16_t no_delay = 0;
  int8_t priority = 0;
  float position[3] = {};
  float radius = 0.0f;
  uint8_t follow_source = 0;
  int16_t fog_distance = 0;
  uint32_t start_time = 0;
  uint32_t end_time = 0;
  uint8_t waiting = 0;
  // TRIGGER_FADEOUT, TRIGGER_FADEIN and TRIGGER_FOG: the scene sector they act on.
  SceneSector* payload = nullptr;
};

class TriggerSystem {
 public:
  static constexpr uint32_t FADEOUT = 0x4, FADEIN = 0x8, FOG = 0x80;

  void init() {}
  void clear() { triggers_.clear(); }
  // Appends a trigger; the sector is kept only for the types 4, 8 and 128. Answers its record number.
  int add(uint32_t type, uint32_t target_category, int16_t victim, uint32_t source_kind, int16_t source,
          int8_t priority, float x, float y, float z, float radius, uint8_t follow_source,
          uint32_t start_time, uint32_t end_time, uint8_t waiting, SceneSector* payload, int16_t no_delay);
  // Deletes the trigger; the following records move down.
  void remove(int recno);
  // The trigger, or null outside 1..count.
  Trigger* operator[](int recno);
  int count() const { return static_cast<int>(triggers_.size()); }

 private:
  std::vector<std::unique_ptr<Trigger>> triggers_;
};

extern TriggerSystem trigger_system;
