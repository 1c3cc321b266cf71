// The player's options record (global `config`), saved raw as "CONFIG.DAT". Only the fields the
// engine reads so far are here, with their defaults.
#pragma once

#include <cstdint>

class Config {
 public:
  // Fills the record with its default values.
  void set_defaults();

  int16_t music_volume = 77;    // percent
  int16_t ambient_volume = 39;  // percent
  uint8_t sound_effects = 1;    // 0 switches the wave-effect mixer off
  int16_t effect_volume = 100;  // percent
  uint8_t sound_3d = 1;         // 0: no distance attenuation
  uint32_t adapter = 0;         // display adapter whose 1024 x 768 modes compete
  uint32_t colour_bits = 32;    // 32 tries the 24-bit depth formats first
  uint32_t refresh_rate = 60;   // preferred refresh rate in Hz
  uint8_t texture_detail = 1;   // 0 low, 1 medium, 2 high
  uint8_t trilinear_filter = 1; // non-zero: linear mip filter, 0: point
  uint8_t water_detail = 0;     // 0 plain, 1 bump-mapped, 2 reflecting
};

extern Config config;
