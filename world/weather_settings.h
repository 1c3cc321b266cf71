// The lightning settings of the weather effects, read once at start-up from the section WEFFECTS of
// the gameplay settings (each named by its key there).
#pragma once

#include <cstdint>

struct LightningSettings {
  int32_t LG_MND = 0;  // base distance of a bolt ahead of the camera
  int32_t LG_R = 0;    // random extra distance
  int32_t LG_MNH = 0;  // lowest bolt height
  int32_t LG_MXH = 0;  // highest bolt height
  int32_t LG_T = 0;    // how long a bolt lasts
  int32_t LG_LT = 0;   // how long its flash lasts
  int32_t LG_ITV = 0;  // interval between strikes
  float LG_V = 0.0f;   // random variation share
  float LG_G = 0.0f;   // gamma of the flash
};

extern LightningSettings lightning_settings;

// A missing section or key is fatal, naming both.
void read_weather_settings();
