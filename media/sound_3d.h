// The 3D sound layer (global `sound_3d`): owns the sound device, the listener, and every buffer and
// source the program creates. Buffers and sources sit in tables sorted by their OpenAL names,
// growing and shrinking in steps of 32 entries. While the device is closed every operation does
// nothing and answers null.
#pragma once

#include <cstdint>

#include "media/sound_3d_buffer.h"
#include "media/sound_3d_listener.h"
#include "media/sound_3d_source.h"

class Sound3d {
 public:
  static constexpr int16_t TABLE_STEP = 32;
  // Exit code when the player declines to go on without sound.
  static constexpr int NO_SOUND_EXIT_CODE = -3;
  // The device asked for first.
  static constexpr const char* DEVICE_NAME = "DirectSound3D";

  ~Sound3d();

  // Opens the device; when that fails the player is asked whether to go on without sound (yes
  // leaves the layer closed for the run, no ends the program with NO_SOUND_EXIT_CODE).
  void init();
  void deinit();
  bool is_open() const { return open != 0; }
  // While `quiet` (the window inactive) and nothing sounds (no source plays, or only silenced ones),
  // the device mixes nothing; otherwise, and at once when a source starts playing, it mixes again.
  void idle_output(bool quiet);
  bool output_held() const;
  // The real clock in ms, standing still while the output is held: streams are fed by it, so a
  // silenced stream neither runs on nor piles up sound while nothing is mixed.
  uint32_t clock_ms() const;

  // 0 none, 1 inverse distance, 2 inverse distance clamped; another value is kept, not sent.
  void set_distance_model(uint8_t model);
  void set_doppler_factor(float factor);
  void set_doppler_velocity(float velocity);

  Sound3dBuffer* create_buffer();
  Sound3dBuffer* find_buffer(uint32_t name) const;
  void free_buffer(Sound3dBuffer* buffer);
  Sound3dSource* create_source();
  Sound3dSource* find_source(uint32_t name) const;
  void free_source(Sound3dSource* source);

  uint8_t distance_model = 0;
  float doppler_factor = 0;
  float doppler_velocity = 0;
  uint8_t open = 0;
  Sound3dBuffer** buffers = nullptr;
  int16_t buffer_count = 0;
  int16_t buffer_capacity = 0;
  Sound3dSource** sources = nullptr;
  int16_t source_count = 0;
  int16_t source_capacity = 0;
  Sound3dListener* listener = nullptr;

 private:
  mutable uint32_t last_clock_ms_ = 0;
};

extern Sound3d sound_3d;
