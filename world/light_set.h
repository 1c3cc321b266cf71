// Light sets: named groups of up to nine sky lights (the sun and fill lights) with their sky
// scattering values, the blend records that move the current set toward a target per minute, and
// the day keys that name which set holds from which minute. The records are a saved-game format:
// a set is 396 bytes and a blend 404, written field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/scatter_params.h"

struct LightSetEntry {
  uint8_t type = 0;  // 0, or 1 the sun
  uint8_t enabled = 0;
  float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;  // 0..255
  float pitch = 0.0f, heading = 0.0f;                         // radians
};

struct LightSet {
  static constexpr int MAX_LIGHTS = 9;
  static constexpr int NAME_SIZE = 64;
  static constexpr size_t RECORD_SIZE = 396;

  LightSet() { clear(); }
  // All zero, the scattering block included.
  void clear();
  // The name as text: at most NAME_SIZE characters, a full-width name has no terminator.
  std::string name_text() const;
  void set_name(const std::string& text);

  char name[NAME_SIZE];
  int16_t count;
  LightSetEntry lights[MAX_LIGHTS];
  ScatterParams scatter;
};

struct LightBlend {
  static constexpr size_t RECORD_SIZE = 404;

  // All zero; keep_share keeps the share.
  void clear(bool keep_share = false);

  LightSet rates;  // per-minute rates; count = lights moved, name = the target's
  float minutes_left = 0.0f;
  float share = 0.0f;
};

struct DayKey {
  int16_t set = 0;  // 1-based main set, 0 when no set has the name
  float start = 0.0f;
  float duration = 0.0f;
};

// The day file of a map area.
struct DayFile {
  float rain_chance = 0.0f, rain_strength = 0.0f;
  float snow_chance = 0.0f, snow_strength = 0.0f;
  std::string sky_model, cloud_texture_1, cloud_texture_2;
  std::vector<std::pair<std::string, DayKey>> keys;  // set name and key
};

// The records as they are stored.
void write_light_set(const LightSet& set, uint8_t* out);
void write_light_blend(const LightBlend& blend, uint8_t* out);
// False when the light count lies outside 0..9 (the record is then left as it was).
bool read_light_set(const uint8_t* in, LightSet& set);
bool read_light_blend(const uint8_t* in, LightBlend& blend);

// Readers of the text files; a bad file is a fatal error naming it. `full_entries` reads every
// light whatever its enabled flag (the special sets).
std::vector<LightSet> read_light_sets(const char* file_name, bool full_entries, int* lights_per_set);
// Fills the scattering blocks of the sets read from the matching ".sca" file.
void read_scatter_file(const char* file_name, std::vector<LightSet>& sets);
DayFile read_day_file(const char* file_name);
